import { afterEach, describe, expect, it } from 'vitest';
import { installFakeNative, settle, type FakeNative } from '../shell/testing/fakeNative';
import {
  NO_PROGRESS,
  browserUpdateClient,
  defaultUpdateClient,
  desktopUpdateClient,
  nextProgress,
  type DownloadEvent,
} from './updateClient';

let native: FakeNative | undefined;
afterEach(() => native?.restore());

function fractions(events: DownloadEvent[]): Array<number | undefined> {
  let progress = NO_PROGRESS;
  return events.map((event) => {
    const next = nextProgress(progress, event);
    progress = next.progress;
    return next.fraction;
  });
}

describe('download progress', () => {
  it.each<[string, DownloadEvent[], Array<number | undefined>]>([
    [
      'a known size',
      [
        { event: 'Started', data: { contentLength: 800 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 300 } },
        { event: 'Finished' },
      ],
      [0, 0.125, 0.5, 1],
    ],
    [
      'no size given',
      [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 100 } }, { event: 'Finished' }],
      [undefined, undefined, 1],
    ],
    [
      'a size of 0',
      [{ event: 'Started', data: { contentLength: 0 } }, { event: 'Progress', data: { chunkLength: 5 } }],
      [undefined, undefined],
    ],
    [
      'more bytes than announced',
      [{ event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 25 } }],
      [0, 1],
    ],
  ])('%s', (_name, events, expected) => {
    expect(fractions(events)).toEqual(expected);
  });
});

describe('desktopUpdateClient', () => {
  it('offers the native release with trimmed notes, and nothing when there is none', async () => {
    native = installFakeNative();
    native.respond('plugin:updater|check', () => ({ version: '0.3.0', date: null, body: '\n  Faster pages.  \n' }));
    const update = await desktopUpdateClient.check();
    expect(update).toMatchObject({ version: '0.3.0', notes: 'Faster pages.', date: undefined });
    expect(native.callsTo('plugin:updater|check')[0].args).toEqual({});

    native.respond('plugin:updater|check', () => null);
    expect(await desktopUpdateClient.check()).toBeUndefined();
    native.respond('plugin:updater|check', () => {
      throw 'Failed to connect';
    });
    await expect(desktopUpdateClient.check()).rejects.toBe('Failed to connect');
  });

  it('downloads the offered version over its own channel and reports each event', async () => {
    native = installFakeNative();
    native.respond('plugin:updater|check', () => ({ version: '0.3.0', date: '2025-05-01', body: 'x' }));
    const update = await desktopUpdateClient.check();
    const release = native.hold('plugin:updater|download_and_install');
    const reported: Array<number | undefined> = [];
    const done = update!.downloadAndInstall((fraction) => reported.push(fraction));
    await settle();
    const [call] = native.callsTo('plugin:updater|download_and_install');
    const { version, onEvent } = call.args as { version: string; onEvent: string };
    expect(version).toBe('0.3.0');
    expect(native.callsTo('plugin:event|listen').map((c) => c.args)).toContainEqual({ event: onEvent });

    native.emit(onEvent, { event: 'Started', data: { contentLength: 400 } });
    native.emit(onEvent, { event: 'Progress', data: { chunkLength: 100 } });
    native.emit(onEvent, { event: 'Finished' });
    release();
    await done;
    expect(reported).toEqual([0, 0.25, 1]);
    expect(native.callsTo('plugin:event|unlisten').map((c) => c.args)).toContainEqual({ event: onEvent });
  });

  it('fails the download with the native error', async () => {
    native = installFakeNative();
    native.respond('plugin:updater|check', () => ({ version: '0.3.0' }));
    native.respond('plugin:updater|download_and_install', () => {
      throw "The release's signature does not match the downloaded file.";
    });
    const update = await desktopUpdateClient.check();
    await expect(update!.downloadAndInstall(() => undefined)).rejects.toMatch(/signature/);
  });
});

describe('the client outside the desktop shell', () => {
  it('cannot update', async () => {
    native = installFakeNative({ desktop: false });
    expect(defaultUpdateClient()).toBe(browserUpdateClient);
    expect(browserUpdateClient.supported).toBe(false);
    expect(await browserUpdateClient.currentVersion()).toBe('0.0.0-browser');
    expect(await browserUpdateClient.check()).toBeUndefined();
    expect(native.calls).toEqual([]);
  });
});
