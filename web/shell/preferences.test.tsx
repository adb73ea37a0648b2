import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { render } from '@testing-library/react';
import { StrictMode, useEffect, useState } from 'react';
import {
  PREFERENCE_KEYS,
  PREFERENCE_STORAGE_WARNING,
  localPreferenceStore,
  readBooleanPreference,
  warnOncePreferenceStore,
  writeBooleanPreference,
  type PreferenceDescriptor,
  type PreferenceStore,
} from './preferences';
import { WriterContext, usePreferenceStore } from './writerContext';

function memoryStore(initial: Record<string, string> = {}): PreferenceStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    read: (key) => data.get(key) ?? null,
    write: (key, value) => void data.set(key, value),
  };
}

const failingStore: PreferenceStore = {
  read() {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  },
  write() {
    throw new DOMException('Quota exceeded', 'QuotaExceededError');
  },
};

const ON: PreferenceDescriptor = { key: 'quorvallen:writer:test-on', defaultValue: true };
const OFF: PreferenceDescriptor = { key: 'quorvallen:writer:test-off', defaultValue: false };

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  window.localStorage.clear();
});
afterEach(() => {
  warn.mockRestore();
});

describe('readBooleanPreference', () => {
  it.each([
    ['nothing stored', undefined, true, false],
    ['"true"', 'true', true, true],
    ['"false"', 'false', false, false],
    ['"TRUE"', 'TRUE', true, false],
    ['"False"', 'False', true, false],
    ['"1"', '1', true, false],
    ['"yes"', 'yes', true, false],
    ['the empty text', '', true, false],
    ['" true"', ' true', true, false],
  ])('%s reads as expected for both defaults', (_label, stored, withDefaultOn, withDefaultOff) => {
    const store = memoryStore();
    if (stored !== undefined) {
      store.data.set(ON.key, stored);
      store.data.set(OFF.key, stored);
    }
    expect(readBooleanPreference(ON, store)).toBe(withDefaultOn);
    expect(readBooleanPreference(OFF, store)).toBe(withDefaultOff);
  });

  it('answers the default with no store or a failing read', () => {
    expect(readBooleanPreference(ON)).toBe(true);
    expect(readBooleanPreference(OFF, null)).toBe(false);
    expect(readBooleanPreference(ON, failingStore)).toBe(true);
    expect(readBooleanPreference(OFF, failingStore)).toBe(false);
  });
});

describe('writeBooleanPreference', () => {
  it.each([
    [true, 'true'],
    [false, 'false'],
  ])('stores %s as exactly %j and reads it back', (value, text) => {
    const store = memoryStore();
    writeBooleanPreference(OFF, value, store);
    expect(store.data.get(OFF.key)).toBe(text);
    expect(readBooleanPreference(OFF, store)).toBe(value);
  });

  it('does nothing without a store and swallows a failing write', () => {
    expect(() => writeBooleanPreference(ON, false)).not.toThrow();
    expect(() => writeBooleanPreference(ON, false, failingStore)).not.toThrow();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('localPreferenceStore', () => {
  it('reads and writes local storage under the given key', () => {
    expect(localPreferenceStore.read(PREFERENCE_KEYS.fitWidth)).toBeNull();
    localPreferenceStore.write(PREFERENCE_KEYS.fitWidth, 'true');
    expect(window.localStorage.getItem('quorvallen:writer:fit-width')).toBe('true');
    expect(localPreferenceStore.read(PREFERENCE_KEYS.fitWidth)).toBe('true');
  });

  it('lets a storage failure reach the caller', () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('Quota exceeded', 'QuotaExceededError');
    });
    try {
      expect(() => localPreferenceStore.write('k', 'v')).toThrow('Quota exceeded');
    } finally {
      setItem.mockRestore();
    }
  });
});

describe('warnOncePreferenceStore', () => {
  it('passes reads and writes through to a healthy store without a word', () => {
    const inner = memoryStore({ a: 'x' });
    const store = warnOncePreferenceStore(inner);
    expect(store.read('a')).toBe('x');
    expect(store.read('b')).toBeNull();
    store.write('b', 'y');
    expect(inner.data.get('b')).toBe('y');
    expect(warn).not.toHaveBeenCalled();
  });

  it('turns failures into null and nothing, warning once per wrapper', () => {
    const store = warnOncePreferenceStore(failingStore);
    expect(store.read('a')).toBeNull();
    expect(() => store.write('a', 'b')).not.toThrow();
    expect(store.read('a')).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(PREFERENCE_STORAGE_WARNING, expect.any(DOMException));

    const other = warnOncePreferenceStore(failingStore);
    other.write('a', 'b');
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it('warns on a first failing write too', () => {
    const store = warnOncePreferenceStore(failingStore);
    store.write('a', 'b');
    store.write('a', 'b');
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]?.[1]).toMatchObject({ name: 'QuotaExceededError' });
  });
});

describe('usePreferenceStore', () => {
  function Reader({ id, seen }: { id: string; seen: PreferenceStore[] }) {
    const store = usePreferenceStore();
    const [, setTick] = useState(0);
    seen.push(store);
    useEffect(() => {
      store.read(`quorvallen:writer:${id}`);
      setTick(1);
    }, [store, id]);
    return null;
  }

  it('uses local storage with no provider and answers one store across renders', () => {
    window.localStorage.setItem(PREFERENCE_KEYS.sprintStyle, 'fuse');
    let store: PreferenceStore | null = null;
    function Probe() {
      store = usePreferenceStore();
      return null;
    }
    render(<Probe />);
    expect(store!.read(PREFERENCE_KEYS.sprintStyle)).toBe('fuse');

    const seen: PreferenceStore[] = [];
    render(<Reader id="x" seen={seen} />);
    expect(seen.length).toBeGreaterThan(1);
    expect(new Set(seen).size).toBe(1);
  });

  it("uses the context's store and makes a new wrapper only when that store changes", () => {
    const first = memoryStore({ 'quorvallen:writer:x': 'from-context' });
    const second = memoryStore();
    let store: PreferenceStore | null = null;
    function Probe() {
      store = usePreferenceStore();
      return null;
    }
    const { rerender } = render(
      <WriterContext.Provider value={{ preferences: first }}>
        <Probe />
      </WriterContext.Provider>,
    );
    const initial = store!;
    expect(initial.read('quorvallen:writer:x')).toBe('from-context');

    rerender(
      <WriterContext.Provider value={{ preferences: first }}>
        <Probe />
      </WriterContext.Provider>,
    );
    expect(store).toBe(initial);

    rerender(
      <WriterContext.Provider value={{ preferences: second }}>
        <Probe />
      </WriterContext.Provider>,
    );
    expect(store).not.toBe(initial);
    store!.write('k', 'v');
    expect(second.data.get('k')).toBe('v');
  });

  it('gives each component against failing storage its own single warning, in StrictMode too', () => {
    render(
      <StrictMode>
        <WriterContext.Provider value={{ preferences: failingStore }}>
          <Reader id="one" seen={[]} />
          <Reader id="two" seen={[]} />
        </WriterContext.Provider>
      </StrictMode>,
    );
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn.mock.calls.every((call) => call[0] === PREFERENCE_STORAGE_WARNING)).toBe(true);
  });
});
