// A preference store in memory for tests, able to refuse writes like full local storage.

import type { PreferenceStore } from '../../shell/preferences';

export interface MemoryStore extends PreferenceStore {
  values: Map<string, string>;
  failWrites: boolean;
}

export function memoryStore(initial: Record<string, string> = {}): MemoryStore {
  const store: MemoryStore = {
    values: new Map(Object.entries(initial)),
    failWrites: false,
    read: (key) => store.values.get(key) ?? null,
    write: (key, value) => {
      if (store.failWrites) throw new Error('storage is full');
      store.values.set(key, value);
    },
  };
  return store;
}
