import { createContext, useContext, useRef } from 'react';
import { localPreferenceStore, warnOncePreferenceStore, type PreferenceStore } from './preferences';

/** What the writing screen's host hands the writer screens. Every member is optional. */
export interface WriterContextValue {
  /** Replaces the local store for the writer screens when given. */
  preferences?: PreferenceStore;
}

export const WriterContext = createContext<WriterContextValue>({});

export function useWriterContext(): WriterContextValue {
  return useContext(WriterContext);
}

/**
 * The writer screens' store: the context's `preferences`, else local storage, wrapped so that a
 * storage failure warns once per component. The same object is answered for as long as the
 * context's `preferences` stays the same, so readers keyed on the store read once after mounting.
 */
export function usePreferenceStore(): PreferenceStore {
  const { preferences } = useWriterContext();
  const kept = useRef<{ source: PreferenceStore | undefined; store: PreferenceStore } | null>(null);
  if (kept.current === null || kept.current.source !== preferences) {
    kept.current = {
      source: preferences,
      store: warnOncePreferenceStore(preferences ?? localPreferenceStore),
    };
  }
  return kept.current.store;
}
