// The spelling check's stored settings: on/off, the writer's own dictionary, and whether the
// checker has ever loaded on this computer (which decides between "downloading" and "loading").

import { PREFERENCE_KEYS, type PreferenceStore } from '../../shell/preferences';

const ENABLED_KEY = PREFERENCE_KEYS.proofreadingEnabled;
const DICTIONARY_KEY = PREFERENCE_KEYS.proofreadingDictionary;
const MODEL_CACHED_KEY = PREFERENCE_KEYS.proofreadingModelCached;

function safeRead(store: PreferenceStore, key: string): string | null {
  try {
    return store.read(key);
  } catch {
    return null;
  }
}

function safeWrite(store: PreferenceStore, key: string, value: string): void {
  try {
    store.write(key, value);
  } catch {
    // Not kept; the caller goes on with what it has in memory.
  }
}

export function readProofreadingEnabled(store: PreferenceStore): boolean {
  return safeRead(store, ENABLED_KEY) === 'true';
}

export function writeProofreadingEnabled(value: boolean, store: PreferenceStore): void {
  safeWrite(store, ENABLED_KEY, value ? 'true' : 'false');
}

export function readModelCached(store: PreferenceStore): boolean {
  return safeRead(store, MODEL_CACHED_KEY) === 'true';
}

export function writeModelCached(store: PreferenceStore): void {
  safeWrite(store, MODEL_CACHED_KEY, 'true');
}

const DICTIONARY_WORD = /^[\p{L}\p{M}'’-]+$/u;

/** Whether a text can go into the dictionary: letters, combining marks, apostrophes and hyphens only. */
export function isDictionaryWord(text: string): boolean {
  return DICTIONARY_WORD.test(text);
}

function sortWords(words: Iterable<string>): string[] {
  return [...new Set(words)].sort((a, b) => a.localeCompare(b));
}

/** The stored dictionary, cleaned: unusable entries dropped, lower-cased, unique, in locale order. */
export function readDictionary(store: PreferenceStore): string[] {
  const text = safeRead(store, DICTIONARY_KEY);
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const words: string[] = [];
  for (const entry of value) {
    if (typeof entry !== 'string') continue;
    const word = entry.trim().toLowerCase();
    if (word.length > 0 && isDictionaryWord(word)) words.push(word);
  }
  return sortWords(words);
}

export interface DictionaryUpdate {
  /** Whether the word can be read back from the store, that is, it will still be there next time. */
  stored: boolean;
  /** The dictionary including the word. */
  words: string[];
}

/**
 * Adds a word to the stored dictionary. The store swallows write failures, so the word is read
 * back to find out whether it was really kept.
 */
export function addDictionaryWord(word: string, store: PreferenceStore): DictionaryUpdate {
  const normalized = word.trim().toLowerCase();
  const words = sortWords([...readDictionary(store), normalized]);
  safeWrite(store, DICTIONARY_KEY, JSON.stringify(words));
  return { stored: readDictionary(store).includes(normalized), words };
}
