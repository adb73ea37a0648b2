import { describe, expect, it } from 'vitest';
import { memoryStore } from '../testing/memoryStore';
import { addDictionaryWord, readDictionary, readProofreadingEnabled, writeProofreadingEnabled } from './proofreadingPrefs';

const DICTIONARY = 'quorvallen:writer:proofreading-dictionary';

describe('proofreading preferences', () => {
  it.each([
    ['missing', undefined, []],
    ['not JSON', '{oops', []],
    ['not a list', '{"a":1}', []],
    ['cleaned', JSON.stringify([' Zed ', 12, 'abc1', 'o’neil', 'zed', 'Ärger', 'well-known', '']), ['Ärger', 'o’neil', 'well-known', 'zed'].map((w) => w.toLowerCase())],
  ])('reads the dictionary: %s', (_name, stored, expected) => {
    const store = memoryStore(stored === undefined ? {} : { [DICTIONARY]: stored });
    expect(readDictionary(store)).toEqual(expected);
  });

  it('adds a word lower-cased among the others, in locale order', () => {
    const store = memoryStore({ [DICTIONARY]: JSON.stringify(['apple', 'zebra']) });
    expect(addDictionaryWord(' Zorblat ', store)).toEqual({ stored: true, words: ['apple', 'zebra', 'zorblat'] });
    expect(JSON.parse(store.values.get(DICTIONARY) ?? '')).toEqual(['apple', 'zebra', 'zorblat']);
  });

  it('says so when the word could not be stored', () => {
    const store = memoryStore();
    store.failWrites = true;
    expect(addDictionaryWord('Zorblat', store).stored).toBe(false);
  });

  it('stores the on/off flag as text and reads anything else as off', () => {
    const store = memoryStore({ 'quorvallen:writer:proofreading-enabled': 'yes' });
    expect(readProofreadingEnabled(store)).toBe(false);
    writeProofreadingEnabled(true, store);
    expect(store.values.get('quorvallen:writer:proofreading-enabled')).toBe('true');
    expect(readProofreadingEnabled(store)).toBe(true);
    store.failWrites = true;
    expect(() => writeProofreadingEnabled(false, store)).not.toThrow();
  });
});
