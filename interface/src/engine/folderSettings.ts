// The scan folders and the pause-on-review flag, kept in the store file "scan-folders.json".
import { store } from "../native";
import type { Store } from "../native/store";

export interface FolderSettingsValues {
  inputFolder: string | null;
  outputFolder: string | null;
  pauseOnReview: boolean;
}

export const DEFAULT_FOLDER_SETTINGS: FolderSettingsValues = { inputFolder: null, outputFolder: null, pauseOnReview: true };

const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);

export class FolderSettingsStore {
  private handle: Promise<Store> | null = null;

  private open(): Promise<Store> {
    this.handle ??= store.load("scan-folders.json").catch((e) => {
      this.handle = null;
      throw e;
    });
    return this.handle;
  }

  async read(): Promise<FolderSettingsValues> {
    try {
      const s = await this.open();
      const [input, output, pause] = await Promise.all([
        s.get("input_folder"),
        s.get("output_folder"),
        s.get("pause_on_review"),
      ]);
      return { inputFolder: textOrNull(input), outputFolder: textOrNull(output), pauseOnReview: typeof pause === "boolean" ? pause : true };
    } catch {
      return { ...DEFAULT_FOLDER_SETTINGS };
    }
  }

  async writeFolders(input: string | null, output: string | null): Promise<void> {
    const s = await this.open();
    await s.set("input_folder", input);
    await s.set("output_folder", output);
    await s.save();
  }

  async writePauseOnReview(flag: boolean): Promise<void> {
    const s = await this.open();
    await s.set("pause_on_review", flag);
    await s.save();
  }
}
