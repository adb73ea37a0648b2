import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/react';
import { useEffect } from 'react';
import { installFakeNative, settle, type FakeNative } from './testing/fakeNative';
import { ROOT_MISSING, startPage } from './bootstrap';

let native: FakeNative | null = null;
afterEach(() => {
  native?.restore();
  native = null;
});

function pageWith(body: string): Document {
  const doc = document.implementation.createHTMLDocument('page');
  doc.body.innerHTML = body;
  return doc;
}

describe('startPage', () => {
  it('mounts the root component into #root under StrictMode and takes over links', async () => {
    native = installFakeNative({ desktop: false });
    const doc = pageWith('<div id="root"></div><a id="out" href="/signup">sign up</a>');
    const mounts = vi.fn();
    function App() {
      useEffect(() => mounts(), []);
      return <p>mounted</p>;
    }
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    try {
      const root = startPage(App, doc);
      await act(async () => settle());
      expect(doc.getElementById('root')!.textContent).toBe('mounted');
      expect(mounts).toHaveBeenCalledTimes(2); // StrictMode runs mount effects twice
      doc.getElementById('out')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      expect(open).toHaveBeenCalledWith('https://quorvallen.com/signup', '_blank', 'noopener');
      act(() => root.unmount());
    } finally {
      open.mockRestore();
    }
  });

  it('throws without #root and mounts nothing', () => {
    native = installFakeNative({ desktop: false });
    const doc = pageWith('<main></main>');
    expect(() => startPage(() => <p>never</p>, doc)).toThrow(ROOT_MISSING);
    expect(doc.body.innerHTML).toBe('<main></main>');
  });
});
