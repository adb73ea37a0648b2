import { afterEach, describe, expect, it, vi } from 'vitest';

// The desktop start script hands the bridge a sender once, before any page script runs; the bridge
// must send every request through it and leave the page's fetch alone.
describe('the bridge with the desktop sender', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  async function bridgeWithSender() {
    const sent: Array<[string, string | Uint8Array, Record<string, string>]> = [];
    const sender = vi.fn(async (command: string, body: string | Uint8Array, headers: Record<string, string>) => {
      sent.push([command, body, headers]);
      return new Response(JSON.stringify({ answered: command }), { status: 200 });
    });
    let handed = false;
    Object.defineProperty(window, '__QUORVALLEN_CHANNEL__', {
      configurable: true,
      get() {
        delete (window as { __QUORVALLEN_CHANNEL__?: unknown }).__QUORVALLEN_CHANNEL__;
        handed = true;
        return sender;
      },
    });
    const pageFetch = vi.fn();
    vi.stubGlobal('fetch', pageFetch);
    const bridge = await import('./bridge');
    return { bridge, sent, pageFetch, handed: () => handed };
  }

  it('takes the sender as it loads, and sends commands and raw bodies through it only', async () => {
    const { bridge, sent, pageFetch, handed } = await bridgeWithSender();
    expect(handed()).toBe(true);
    expect('__QUORVALLEN_CHANNEL__' in window).toBe(false);

    await expect(bridge.invoke('save_file', { path: '/a.fountain' })).resolves.toEqual({ answered: 'save_file' });
    const bytes = new Uint8Array([1, 2, 3]);
    await expect(bridge.invokeRaw('save_export', bytes, { 'x-export-name': 'a.pdf' })).resolves.toEqual({ answered: 'save_export' });
    expect(sent).toEqual([
      ['save_file', '{"path":"/a.fountain"}', { 'Content-Type': 'application/json' }],
      ['save_export', bytes, { 'Content-Type': 'application/octet-stream', 'x-export-name': 'a.pdf' }],
    ]);
    expect(pageFetch).not.toHaveBeenCalled();
  });
});
