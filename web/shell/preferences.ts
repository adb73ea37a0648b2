// The writer's small settings, kept as texts in the web view's local storage.

export interface PreferenceStore {
  /** The text stored under `key`, or null when nothing is. May throw. */
  read(key: string): string | null;
  /** Stores `value` under `key`, replacing what was there. May throw. */
  write(key: string, value: string): void;
}

/** One yes-or-no setting, stored as the text "true" or "false". */
export interface PreferenceDescriptor {
  key: string;
  defaultValue: boolean;
}

/**
 * Every key the page stores, in one place. Each user owns what its key means
 * (defaults, accepted values); nothing else is read or written.
 */
export const PREFERENCE_KEYS = {
  updateCheck: 'quorvallen:writer:update-check',
  updateLastCheck: 'quorvallen:writer:update-last-check',
  fitWidth: 'quorvallen:writer:fit-width',
  screenplayLayout: 'quorvallen:writer:screenplay-layout',
  screenplayTyping: 'quorvallen:writer:screenplay-typing',
  proofreadingEnabled: 'quorvallen:writer:proofreading-enabled',
  proofreadingDictionary: 'quorvallen:writer:proofreading-dictionary',
  proofreadingModelCached: 'quorvallen:writer:proofreading-model-cached',
  sprintStyle: 'quorvallen:writer:sprint-style',
  editorTheme: 'qv_writer_theme',
} as const;

export const PREFERENCE_STORAGE_WARNING = 'writer: preference storage failed';

/** The store over local storage; storage failures reach the caller unchanged. */
export const localPreferenceStore: PreferenceStore = {
  read(key) {
    if (typeof window === 'undefined') return null;
    return window.localStorage.getItem(key);
  },
  write(key, value) {
    if (typeof window === 'undefined') return;
    window.localStorage.setItem(key, value);
  },
};

/**
 * Wraps a store so that its failures never reach the caller: a failed read answers null, a failed
 * write is dropped, and only the first failure of this wrapper is reported.
 */
export function warnOncePreferenceStore(store: PreferenceStore): PreferenceStore {
  let warned = false;
  const report = (error: unknown) => {
    if (warned) return;
    warned = true;
    console.warn(PREFERENCE_STORAGE_WARNING, error);
  };
  return {
    read(key) {
      try {
        return store.read(key);
      } catch (error) {
        report(error);
        return null;
      }
    },
    write(key, value) {
      try {
        store.write(key, value);
      } catch (error) {
        report(error);
      }
    },
  };
}

/** Only the exact texts "true" and "false" count; anything else (or a failing read) is the default. */
export function readBooleanPreference(
  descriptor: PreferenceDescriptor,
  store?: PreferenceStore | null,
): boolean {
  if (!store) return descriptor.defaultValue;
  let text: string | null;
  try {
    text = store.read(descriptor.key);
  } catch {
    return descriptor.defaultValue;
  }
  if (text === 'true') return true;
  if (text === 'false') return false;
  return descriptor.defaultValue;
}

export function writeBooleanPreference(
  descriptor: PreferenceDescriptor,
  value: boolean,
  store?: PreferenceStore | null,
): void {
  if (!store) return;
  try {
    store.write(descriptor.key, value ? 'true' : 'false');
  } catch {
    // The setting simply isn't kept; the caller carries on with the value in memory.
  }
}
