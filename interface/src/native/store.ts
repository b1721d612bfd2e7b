// Key-value store files of the native store plug-in ("theme.json", "auth.json", ...).
import { pluginCall } from "./bridge";

export interface Store {
  readonly name: string;
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  has(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  save(): Promise<void>;
}

export async function load(name: string): Promise<Store> {
  await pluginCall("store.load", { store: name });
  return {
    name,
    async get<T>(key: string) {
      const [value, exists] = await pluginCall<[T, boolean]>("store.get", { store: name, key });
      return exists ? value : undefined;
    },
    set: (key, value) => pluginCall<void>("store.set", { store: name, key, value: value === undefined ? null : value }),
    delete: (key) => pluginCall<boolean>("store.delete", { store: name, key }),
    has: (key) => pluginCall<boolean>("store.has", { store: name, key }),
    keys: () => pluginCall<string[]>("store.keys", { store: name }),
    save: () => pluginCall<void>("store.save", { store: name }),
  };
}
