import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, settle, type FakeNative } from './testing/fakeNative';
import { OPEN_LINK_FAILED, interceptExternalLinks, resolveLinkAddress } from './links';

// One listener for the whole file, on its own node so no other test's document sees it.
const area = document.createElement('div');
beforeAll(() => {
  document.body.append(area);
  interceptExternalLinks(area);
});
afterAll(() => area.remove());

let native: FakeNative;
beforeEach(() => {
  native = installFakeNative();
  area.replaceChildren();
});
afterEach(() => native.restore());

function link(href: string | null, inner?: string): HTMLAnchorElement {
  const a = document.createElement('a');
  if (href !== null) a.setAttribute('href', href);
  a.innerHTML = inner ?? 'link';
  area.append(a);
  return a;
}

/** Clicks and tells whether the click reached the page's own handlers already prevented. */
function click(target: Element, init: MouseEventInit = {}): { defaultPrevented: boolean } {
  let prevented = false;
  // Stands for the page's handlers; it then stops the test document from trying to navigate.
  const page = (event: Event) => {
    prevented = event.defaultPrevented;
    event.preventDefault();
  };
  area.addEventListener('click', page, { once: true });
  target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
  area.removeEventListener('click', page);
  return { defaultPrevented: prevented };
}

async function opened(): Promise<unknown[]> {
  await settle();
  return native.callsTo('plugin:opener|open_url').map((call) => (call.args as { url: string }).url);
}

describe('link interception', () => {
  it.each([
    ['https://example.com/page', 'https://example.com/page'],
    ['http://example.com', 'http://example.com/'],
    ['HTTPS://Quorvallen.COM/signup', 'https://quorvallen.com/signup'],
    ['mailto:hello@quorvallen.com', 'mailto:hello@quorvallen.com'],
    ['/signup?from=desktop', 'https://quorvallen.com/signup?from=desktop'],
    ['for/writer', 'https://quorvallen.com/for/writer'],
    ['?utm_source=x', 'https://quorvallen.com/?utm_source=x'],
    ['//fountain.io/syntax/', 'https://fountain.io/syntax/'],
    ['/home', 'https://quorvallen.com/home'],
    ['https://quorvallen.com/home?from=desktop', 'https://quorvallen.com/home?from=desktop'],
  ])('hands %j to the opener as %j', async (href, address) => {
    const event = click(link(href));
    expect(event.defaultPrevented).toBe(true);
    expect(await opened()).toEqual([address]);
  });

  it.each([['#top'], [''], ['tel:+15551234'], ['blob:https://quorvallen.com/1'], ['data:text/plain,hi'], ['file:///etc/passwd']])(
    'leaves %j to the page',
    async (href) => {
      const event = click(link(href));
      expect(event.defaultPrevented).toBe(false);
      expect(await opened()).toEqual([]);
    },
  );

  it('leaves an anchor without href to the page', async () => {
    expect(click(link(null)).defaultPrevented).toBe(false);
  });

  it.each([['ctrlKey'], ['shiftKey'], ['altKey'], ['metaKey']])(
    'takes a click with %s held like a plain click',
    async (modifier) => {
      const event = click(link('https://example.com/'), { [modifier]: true });
      expect(event.defaultPrevented).toBe(true);
      expect(await opened()).toEqual(['https://example.com/']);
    },
  );

  it('ignores other buttons and clicks already prevented', async () => {
    const a = link('https://example.com/');
    expect(click(a, { button: 1 }).defaultPrevented).toBe(false);
    // Prevented before our listener runs: a capture listener on an ancestor higher up.
    const early = (event: Event) => event.preventDefault();
    document.addEventListener('click', early, { capture: true });
    try {
      click(a);
    } finally {
      document.removeEventListener('click', early, { capture: true });
    }
    expect(await opened()).toEqual([]);
  });

  it('takes a click on an element inside the link, and the page still sees it prevented', async () => {
    const a = link('https://example.com/', '<span><b>icon</b></span>');
    const seen: boolean[] = [];
    a.addEventListener('click', (event) => seen.push(event.defaultPrevented));
    click(a.querySelector('b')!);
    expect(seen).toEqual([true]);
    expect(await opened()).toEqual(['https://example.com/']);
  });

  it('warns once per refused address and keeps the click prevented', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      native.respond('plugin:opener|open_url', (args) => {
        throw `Not allowed to open url ${(args as { url: string }).url}`;
      });
      expect(click(link('mailto:a@b.example')).defaultPrevented).toBe(true);
      await settle();
      expect(warn.mock.calls).toEqual([[OPEN_LINK_FAILED, 'Not allowed to open url mailto:a@b.example']]);
    } finally {
      warn.mockRestore();
    }
  });

  it('does not take an href that is no address even against the service', () => {
    expect(() => resolveLinkAddress('http://exa mple.com/')).toThrow();
    const reported: unknown[] = [];
    const onError = (event: ErrorEvent) => {
      reported.push(event.error);
      event.preventDefault();
    };
    window.addEventListener('error', onError);
    try {
      expect(click(link('http://exa mple.com/')).defaultPrevented).toBe(false);
    } finally {
      window.removeEventListener('error', onError);
    }
    expect(reported).toHaveLength(1);
  });

  it('opens a new browser tab without an opener outside the desktop shell', async () => {
    native.restore();
    native = installFakeNative({ desktop: false });
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    try {
      expect(click(link('/signup?from=desktop')).defaultPrevented).toBe(true);
      expect(open).toHaveBeenCalledWith('https://quorvallen.com/signup?from=desktop', '_blank', 'noopener');
      expect(await opened()).toEqual([]);
    } finally {
      open.mockRestore();
    }
  });
});
