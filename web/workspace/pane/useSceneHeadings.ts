// What the editor last said about the text's scene headings, kept for the pane. Read through an
// external store so that the answer given during an edit is drawn before that edit's frame is
// painted: the scene list's room then comes and goes in the same frame as the text.
import { useState, useSyncExternalStore } from 'react';

export interface SceneHeadings {
  /** True or false once the editor's line kinds tell; null before. */
  present: boolean | null;
  set(present: boolean | null): void;
}

function headingsStore() {
  let present: boolean | null = null;
  const listeners = new Set<() => void>();
  return {
    read: () => present,
    set: (next: boolean | null) => {
      if (next === present) return;
      present = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useSceneHeadings(): SceneHeadings {
  const [store] = useState(headingsStore);
  const present = useSyncExternalStore(store.subscribe, store.read);
  return { present, set: store.set };
}
