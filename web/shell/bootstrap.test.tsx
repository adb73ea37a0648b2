import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/react';
import { useEffect } from 'react';
import type { Root } from 'react-dom/client';
import { installFakeNative, settle, type FakeNative } from './testing/fakeNative';
import { ROOT_MISSING, START_FAILED, startPage } from './bootstrap';
import { renderRoot } from './renderRoot';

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
  it('mounts the loaded screen into #root under StrictMode and takes over links', async () => {
    native = installFakeNative({ desktop: false });
    const doc = pageWith('<div id="root"></div><a id="out" href="/signup">sign up</a>');
    const mounts = vi.fn();
    function App() {
      useEffect(() => mounts(), []);
      return <p>mounted</p>;
    }
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    let root: Root | null = null;
    try {
      await act(async () => {
        await startPage(async () => (element) => {
          root = renderRoot(element, App);
        }, doc);
        await settle();
      });
      expect(doc.getElementById('root')!.textContent).toBe('mounted');
      expect(mounts).toHaveBeenCalledTimes(2); // StrictMode runs mount effects twice
      doc.getElementById('out')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      expect(open).toHaveBeenCalledWith('https://quorvallen.com/signup', '_blank', 'noopener');
      act(() => root?.unmount());
    } finally {
      open.mockRestore();
    }
  });

  it('says in the window and in the log that the page did not start when its screen does not load', async () => {
    native = installFakeNative({ desktop: false });
    const doc = pageWith('<div id="root"></div>');
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await startPage(() => Promise.reject(new TypeError('Importing a module script failed.')), doc);
      const alert = doc.querySelector('#root [role="alert"]');
      expect(alert?.textContent).toBe(START_FAILED);
      expect(error).toHaveBeenCalledWith('page: the writing screen did not start', expect.any(TypeError));
    } finally {
      error.mockRestore();
    }
  });

  it('throws without #root and loads nothing', async () => {
    native = installFakeNative({ desktop: false });
    const doc = pageWith('<main></main>');
    const load = vi.fn();
    await expect(startPage(load, doc)).rejects.toThrow(ROOT_MISSING);
    expect(load).not.toHaveBeenCalled();
    expect(doc.body.innerHTML).toBe('<main></main>');
  });
});
