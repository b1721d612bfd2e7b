// The export writer.
import { command } from "./bridge";

// Writes an export (.csv or .txt, absolute path) with the given text.
export const writeTextFile = (path: string, contents: string) => command<null>("write_text_file", { path, contents });
