import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DISCARD_QUESTION } from './documentCore';
import { CHANGED_ON_DISK_MESSAGE } from './fileErrors';
import type { SavedFile } from './records';
import { flush, launchedHarness, SCRIPT } from './testing/harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const DRAFT_FILE: SavedFile = { path: '/scripts/Heist.fountain', name: 'Heist.fountain', modifiedMs: 31 };

describe('applyRemoteText', () => {
  it('puts the text in the editor with the cursor kept in range, saves it and answers applied', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'Local text that is long' });
    h.editor.setCursor(20);
    await expect(h.core.applyRemoteText(SCRIPT.path, 'Remote', 'Local text that is long')).resolves.toBe('applied');
    expect(h.editor.replaced.at(-1)).toEqual({ text: 'Remote', cursor: 6, options: { allowWhileReadOnly: true } });
    expect(h.files.callsTo('save')).toEqual([[SCRIPT.path, 'Remote', { expectedModifiedMs: 500, overwriteChanged: false }]]);
    expect(h.core.current()).toMatchObject({ documentValue: 'Remote', isDirty: false, cursorPosition: 6 });
  });

  it.each([
    ['another file is open', '/scripts/Other.fountain', 'Local', 'gone'],
    ['the writer typed', SCRIPT.path, 'Local', 'changed'],
    ['the text is not what was expected', SCRIPT.path, 'Older', 'changed'],
  ])('changes nothing when %s', async (_, path, expected, outcome) => {
    const h = await launchedHarness({ file: SCRIPT, text: 'Local' });
    if (outcome === 'changed' && expected === 'Local') h.type('Local, edited');
    const before = h.core.current().documentValue;
    await expect(h.core.applyRemoteText(path, 'Remote', expected)).resolves.toBe(outcome);
    expect(h.core.current().documentValue).toBe(before);
    expect(h.files.callsTo('save')).toEqual([]);
  });

  it('answers gone for a new script', async () => {
    const h = await launchedHarness();
    await expect(h.core.applyRemoteText(SCRIPT.path, 'Remote', '')).resolves.toBe('gone');
  });

  it.each([
    ['the file changed on disk', () => ({ kind: 'changedOnDisk' as const, diskModifiedMs: 9 }), CHANGED_ON_DISK_MESSAGE],
    ['the save fails', () => {
      throw 'The disk is full.';
    }, 'The disk is full.'],
  ])('answers unsaved, with the text waiting in the editor, when %s', async (_, answer, message) => {
    const h = await launchedHarness({ file: SCRIPT, text: 'Local' });
    h.files.respond('save', answer);
    await expect(h.core.applyRemoteText(SCRIPT.path, 'Remote', 'Local')).resolves.toBe('unsaved');
    expect(h.core.current()).toMatchObject({ documentValue: 'Remote', isDirty: true, saveState: { kind: 'error', message } });
    expect(h.files.callsTo('confirmOverwriteChanged')).toEqual([]);
  });
});

describe('openDraftFile', () => {
  it('saves the draft as a file and opens it', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    const recentReads = h.files.callsTo('recent').length;
    const outcome = await h.core.openDraftFile('Draft text', async () => DRAFT_FILE);
    expect(outcome).toEqual({ state: 'opened', path: DRAFT_FILE.path });
    expect(h.core.current()).toMatchObject({ documentValue: 'Draft text', file: DRAFT_FILE, isDirty: false, loadRevision: 2 });
    expect(h.files.callsTo('recent').length).toBe(recentReads + 1);
  });

  it('answers cancelled when the writer keeps their text or cancels the save dialog', async () => {
    const h = await launchedHarness();
    h.type('mine');
    const save = vi.fn(async () => DRAFT_FILE);
    await expect(h.core.openDraftFile('Draft', save)).resolves.toEqual({ state: 'cancelled' });
    expect(save).not.toHaveBeenCalled();
    h.files.respond('confirmDiscard', () => true);
    await expect(h.core.openDraftFile('Draft', async () => null)).resolves.toEqual({ state: 'cancelled' });
    expect(h.core.current().documentValue).toBe('mine');
  });

  it('answers kept when the writer typed during the save dialog and keeps their edits', async () => {
    const h = await launchedHarness();
    const answers = [true, false];
    h.files.respond('confirmDiscard', () => answers.shift() ?? false);
    h.type('mine');
    const outcome = await h.core.openDraftFile('Draft', async () => {
      h.type('mine, more');
      return DRAFT_FILE;
    });
    expect(outcome).toEqual({ state: 'kept', path: DRAFT_FILE.path, name: DRAFT_FILE.name });
    expect(h.files.callsTo('confirmDiscard')).toEqual([[DISCARD_QUESTION], [DISCARD_QUESTION]]);
    expect(h.core.current()).toMatchObject({ documentValue: 'mine, more', file: null });
  });

  it.each([
    ['a sync error', { kind: 'storage', message: 'The draft could not be saved.' }, 'The draft could not be saved.'],
    ['a file sentence', 'Choose where to save this script first.', 'Choose where to save this script first.'],
    ['anything else', 42, 'Something went wrong with this file.'],
  ])('answers failed with the message of %s, without an error notice', async (_, failure, message) => {
    const h = await launchedHarness();
    const outcome = await h.core.openDraftFile('Draft', async () => {
      throw failure;
    });
    expect(outcome).toEqual({ state: 'failed', message });
    expect(h.core.current().lastError).toBeNull();
  });
});

describe('openPath', () => {
  it('opens the file', async () => {
    const h = await launchedHarness();
    h.files.respond('openRecent', (path) => ({ path, name: 'P.fountain', contents: 'P', modifiedMs: 4 }));
    await expect(h.core.openPath('/s/P.fountain')).resolves.toEqual({ state: 'opened' });
    expect(h.core.current().file?.path).toBe('/s/P.fountain');
  });

  it('answers failed with the sentence and no error notice', async () => {
    const h = await launchedHarness();
    h.files.respond('openRecent', () => {
      throw 'That file is not in your recent files.';
    });
    await expect(h.core.openPath('/s/P.fountain')).resolves.toEqual({
      state: 'failed',
      message: 'That file is not in your recent files.',
    });
    expect(h.core.current().lastError).toBeNull();
  });

  it('answers cancelled when the writer keeps their unsaved text', async () => {
    const h = await launchedHarness();
    h.type('mine');
    await expect(h.core.openPath('/s/P.fountain')).resolves.toEqual({ state: 'cancelled' });
    expect(h.files.callsTo('openRecent')).toEqual([]);
  });
});

describe('saveQuietly and saveForRestart', () => {
  it('saveQuietly does nothing without a file or unsaved text, and writes a dirty file without asking', async () => {
    const h = await launchedHarness();
    h.type('new');
    await h.core.saveQuietly();
    const opened = await launchedHarness({ file: SCRIPT, text: 'A' });
    await opened.core.saveQuietly();
    expect([...h.files.calls, ...opened.files.calls].filter((c) => c.operation.startsWith('save'))).toEqual([]);
    opened.type('AB');
    await opened.core.saveQuietly();
    expect(opened.files.callsTo('save')).toHaveLength(1);
  });

  it.each([
    ['a saved file', 'file', null, true],
    ['a new script saved through the dialog', 'new', DRAFT_FILE, true],
    ['a new script whose dialog is cancelled', 'new', null, false],
    ['a clean new script whose dialog is cancelled', 'clean', null, true],
  ] as const)('answers whether the text is safe: %s', async (_, start, chosen, safe) => {
    const h = await launchedHarness(start === 'file' ? { file: SCRIPT, text: 'A' } : undefined);
    if (start !== 'clean') h.type('words');
    h.files.respond('saveAs', () => chosen);
    await expect(h.core.saveForRestart()).resolves.toBe(safe);
  });

  it('saveForRestart asks before replacing a file changed on disk; declining answers false', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    h.files.respond('save', () => ({ kind: 'changedOnDisk', diskModifiedMs: 9 }));
    h.type('AB');
    await expect(h.core.saveForRestart()).resolves.toBe(false);
    expect(h.files.callsTo('confirmOverwriteChanged')).toHaveLength(1);
    expect(h.core.current().saveState).toEqual({ kind: 'error', message: CHANGED_ON_DISK_MESSAGE });
  });

  it('syncDocument reads the newest text at once', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    h.files.defer('save');
    void h.core.save();
    await flush();
    h.type('AB');
    expect(h.core.syncDocument()).toEqual({ path: SCRIPT.path, length: 2, savedLength: 1, unsaved: true, text: 'AB', savedText: 'A' });
  });
});
