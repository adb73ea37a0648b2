import { describe, expect, it, vi } from 'vitest';
import type { AvailableUpdate } from './updateClient';
import { REACH_MESSAGE, UNVERIFIED_MESSAGE, updateErrorMessage, updateNotice, type UpdateStatus } from './updateStatus';

describe('updateErrorMessage', () => {
  it.each([
    ['Failed to connect to releases.quorvallen.com port 443', REACH_MESSAGE],
    ['The transfer from the release host timed out: Operation too slow', REACH_MESSAGE],
    ['Read TimeOut', REACH_MESSAGE],
    ['timedout', REACH_MESSAGE],
    ['time out', REACH_MESSAGE],
    ['server disconnected', REACH_MESSAGE],
    ['Could not resolve host', REACH_MESSAGE],
    ['The network is offline', REACH_MESSAGE],
    ['NetworkError when attempting to fetch resource.', REACH_MESSAGE],
    ["The release's signature does not match the downloaded file.", UNVERIFIED_MESSAGE],
    ['The built-in public key is unreadable.', UNVERIFIED_MESSAGE],
    ['invalid PUBKEY', UNVERIFIED_MESSAGE],
    ['connection refused while checking the signature', REACH_MESSAGE],
    ['The release host answered with status 404.', 'Could not check for updates: The release host answered with status 404.'],
    ['timestamp mismatch', 'Could not check for updates: timestamp mismatch'],
  ])('%j', (text, sentence) => {
    expect(updateErrorMessage(text)).toBe(sentence);
    expect(updateErrorMessage(new Error(text))).toBe(sentence);
  });

  it('writes other values as text', () => {
    expect(updateErrorMessage(404)).toBe('Could not check for updates: 404');
    expect(updateErrorMessage({ message: 'bad signature' })).toBe(UNVERIFIED_MESSAGE);
  });
});

describe('updateNotice', () => {
  const update = (notes = 'Faster pages.'): AvailableUpdate => ({
    version: '0.3.0',
    notes,
    date: undefined,
    downloadAndInstall: vi.fn(),
  });
  const view = { restart: vi.fn(), later: vi.fn() };

  it.each<[string, UpdateStatus, string | null]>([
    ['idle', { kind: 'idle' }, null],
    ['automatic check', { kind: 'checking', manual: false }, null],
    ['manual check', { kind: 'checking', manual: true }, 'Checking for updates…'],
    ['up to date', { kind: 'upToDate', version: '0.2.6' }, "You're up to date. Quorvallen Writer 0.2.6 is the latest version."],
    ['available', { kind: 'available', update: update() }, 'Quorvallen Writer 0.3.0 is ready to install.'],
    ['download of unknown size', { kind: 'downloading', update: update(), fraction: undefined }, 'Downloading Quorvallen Writer 0.3.0…'],
    ['download started', { kind: 'downloading', update: update(), fraction: 0 }, 'Downloading Quorvallen Writer 0.3.0… 0%'],
    ['an eighth', { kind: 'downloading', update: update(), fraction: 0.125 }, 'Downloading Quorvallen Writer 0.3.0… 13%'],
    ['0.42', { kind: 'downloading', update: update(), fraction: 0.42 }, 'Downloading Quorvallen Writer 0.3.0… 42%'],
    ['done', { kind: 'downloading', update: update(), fraction: 1 }, 'Downloading Quorvallen Writer 0.3.0… 100%'],
    ['installed', { kind: 'installed', update: update() }, 'Quorvallen Writer 0.3.0 is installed and takes effect next time the app starts.'],
    ['error', { kind: 'error', message: REACH_MESSAGE }, REACH_MESSAGE],
  ])('%s', (_name, status, message) => {
    expect(updateNotice(status, view)?.message ?? null).toBe(message);
  });

  it('offers the update with its notes, and restart or later', () => {
    const notice = updateNotice({ kind: 'available', update: update() }, view);
    expect(notice?.kind).toBe('info');
    expect(notice?.detail).toEqual({ summary: "What's new", text: 'Faster pages.' });
    expect(notice?.actions?.map((a) => a.label)).toEqual(['Restart to update', 'Later']);
    notice?.actions?.[0].run();
    notice?.actions?.[1].run();
    expect(view.restart).toHaveBeenCalledTimes(1);
    expect(view.later).toHaveBeenCalledTimes(1);
    expect(updateNotice({ kind: 'available', update: update(' \n ') }, view)?.detail).toBeUndefined();
    expect(updateNotice({ kind: 'installed', update: update() }, view)?.actions?.map((a) => a.label)).toEqual(['Restart now']);
    expect(updateNotice({ kind: 'error', message: 'x' }, view)?.kind).toBe('error');
  });
});
