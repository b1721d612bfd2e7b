// The policy's blank page: found in the native cache or downloaded once and stored there, named
// by policy and template. A reading waits for a load under way; a late answer for another key is
// dropped. A download that failed (the service did not answer in time, or refused) leaves reading
// without a blank page, says so, and is tried again at the next start.
import { cachedBlankPage, storeBlankPage } from "../native/scanning";
import { blankPageKey, looksLikeBlankPage } from "../rules/blankPage";
import { bytesToBase64 } from "../service/storage";

export interface BlankPageHooks {
  download(policyUuid: string): Promise<Uint8Array | null>;
  // The cached file's path, or null while none is known; `failed`: the download failed.
  found(path: string | null, failed: boolean): void;
}

export class BlankPageLoader {
  private key: string | null = null;
  private failed: { policyUuid: string; template: unknown } | null = null;
  private loading: Promise<void> = Promise.resolve();

  constructor(private readonly hooks: BlankPageHooks) {}

  load(policyUuid: string, template: unknown): void {
    const key = blankPageKey(policyUuid, template);
    if (key === this.key) return;
    this.key = key;
    this.failed = null;
    this.hooks.found(null, false);
    if (!key) {
      this.loading = Promise.resolve();
      return;
    }
    this.loading = (async () => {
      let found: string | null = null;
      let failed = false;
      try {
        found = await cachedBlankPage(key);
        if (found === null && this.key === key) {
          let bytes: Uint8Array | null;
          try {
            bytes = await this.hooks.download(policyUuid);
          } catch (e) {
            failed = true;
            throw e;
          }
          if (bytes && looksLikeBlankPage(bytes) && this.key === key) {
            found = await storeBlankPage(key, bytesToBase64(bytes));
          }
        }
      } catch {
        found = null;
      }
      if (this.key !== key) return;
      this.failed = failed ? { policyUuid, template } : null;
      this.hooks.found(found, failed);
    })();
  }

  // Loads again a blank page whose download failed.
  retry(): void {
    const failed = this.failed;
    if (!failed) return;
    this.key = null;
    this.load(failed.policyUuid, failed.template);
  }

  // The load under way now.
  current(): Promise<void> {
    return this.loading;
  }

  // Ends once no load is under way, including one that started while waiting.
  async settled(): Promise<void> {
    let ready: Promise<void>;
    do {
      ready = this.loading;
      await ready;
    } while (ready !== this.loading);
  }
}
