// The export writer.
import { invoke } from "./bridge";

// Writes an export (.csv or .txt, absolute path) with the given text.
export const writeTextFile = (path: string, contents: string) => invoke<null>("write_text_file", { path, contents });
