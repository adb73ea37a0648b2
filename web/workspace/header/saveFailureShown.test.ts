// What the header says of the open script's saves, over the document controller: a failure is never
// shown as saved while the last save failed, even once the text is back to what the file holds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTOSAVE_DELAY_MS } from '../../document/autosaveSchedule';
import { CHANGED_ON_DISK_MESSAGE } from '../../document/fileErrors';
import type { SaveResult } from '../../document/records';
import { launchedHarness, SCRIPT } from '../../document/testing/harness';
import { autosaveStatus, autosaveText } from './autosave';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-05-01T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

const saved = (modifiedMs: number): SaveResult => ({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs });
const openScript = (text: string) => launchedHarness({ file: SCRIPT, text });
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

describe('a failed save, then the text taken back to the saved text', () => {
  // The file holds the text shown, but the last save failed: the header keeps the failure until a
  // save succeeds (or a load), and nothing is written or retried while the text is clean.
  const changedOnDisk: SaveResult = { kind: 'changedOnDisk', diskModifiedMs: 650 };
  // Each failing disk's answer to a save, and whether a later Save asks before replacing the file.
  it.each<[string, (overwriteChanged: boolean) => SaveResult, string, boolean]>([
    [
      'a full disk',
      () => {
        throw 'The disk is full.';
      },
      'Script autosave failed: The disk is full.',
      false,
    ],
    ['a change on disk', (overwriteChanged) => (overwriteChanged ? saved(700) : changedOnDisk), `Script autosave failed: ${CHANGED_ON_DISK_MESSAGE}`, true],
  ])('after %s keeps the failure in the header until a save succeeds', async (_name, failing, failure, asks) => {
    const h = await openScript('A');
    const header = () => {
      const { file, isDirty, saveState } = h.core.current();
      return autosaveText(autosaveStatus(file, isDirty, saveState), () => '10:00');
    };
    h.files.respond('save', (_path, _text, options) => failing(options.overwriteChanged));
    h.type('AB');
    await advance(AUTOSAVE_DELAY_MS);
    expect(header()).toBe(failure);
    // Undo back to the text the file holds: clean, and still not reported as saved.
    h.type('A');
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect(h.files.callsTo('save')).toHaveLength(1);
    expect([h.core.current().isDirty, header()]).toEqual([false, failure]);

    h.files.respond('confirmOverwriteChanged', () => true);
    h.files.respond('save', (_path, _text, options) => (asks && !options.overwriteChanged ? changedOnDisk : saved(700)));
    await h.core.save();
    expect(h.files.callsTo('save').at(-1)?.[1]).toBe('A');
    expect(h.files.callsTo('confirmOverwriteChanged')).toHaveLength(asks ? 1 : 0);
    expect(header()).toBe('Script saved 10:00');
  });
});
