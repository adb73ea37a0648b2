import { EditorState, Text } from '@codemirror/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTOSAVE_DELAY_MS } from './autosaveSchedule';
import { DISCARD_QUESTION } from './documentCore';
import { CHANGED_ON_DISK_MESSAGE, FILE_ERROR_FALLBACK } from './fileErrors';
import type { OpenedFile } from './records';
import { flush, launchedHarness, SCRIPT, type Harness } from './testing/harness';
import { rememberString } from '../screenplay/textSource';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-05-01T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

const OTHER: OpenedFile = { path: '/scripts/Other.fountain', name: 'Other.fountain', contents: 'OTHER', modifiedMs: 900 };

function openScript(text = 'FADE IN:') {
  return launchedHarness({ file: SCRIPT, text });
}

async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('the save road', () => {
  it('saves the text taken when the save began; text typed meanwhile stays unsaved and is autosaved later', async () => {
    const h = await openScript('A');
    h.files.defer('save');
    h.type('AB');
    const saving = h.core.save();
    await flush();
    expect(h.core.current().saveState).toEqual({ kind: 'saving' });
    h.type('ABC');
    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 600 });
    await saving;

    const state = h.core.current();
    expect(h.files.callsTo('save')[0]).toEqual([SCRIPT.path, 'AB', { expectedModifiedMs: 500, overwriteChanged: false }]);
    expect(state.savedText).toBe('AB');
    expect(state.documentValue).toBe('ABC');
    expect(state.isDirty).toBe(true);
    expect(state.saveState).toEqual({ kind: 'saved', at: '2024-05-01T10:00:00.000Z' });
    expect(state.file).toEqual({ ...SCRIPT, modifiedMs: 600 });

    await advance(AUTOSAVE_DELAY_MS - 1);
    expect(h.files.callsTo('save')).toHaveLength(1);
    await advance(1);
    expect(h.files.callsTo('save')).toHaveLength(2);
    const second = h.files.next('save');
    expect(second.args).toEqual([SCRIPT.path, 'ABC', { expectedModifiedMs: 600, overwriteChanged: false }]);
  });

  it.each<[string, (save: { resolve(answer: unknown): void; reject(failure: unknown): void }) => void, boolean, string[]]>([
    ['lands: the file holds the undone text, so it stays unsaved and is autosaved', (save) => save.resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 600 }), true, ['AB', 'A']],
    ['fails: the file still holds the text shown', (save) => save.reject('The disk is full.'), false, ['AB']],
  ])('text taken back to the saved text while a save of other text runs is unsaved until that save answers; it %s', async (_name, answer, dirtyAfter, saves) => {
    const h = await openScript('A');
    h.files.defer('save');
    h.type('AB');
    const saving = h.core.save();
    await flush();
    h.type('A');
    // The file may already hold "AB": a close now must wait and ask, not go as if nothing were unsaved.
    expect(h.core.current().isDirty).toBe(true);
    answer(h.files.next('save'));
    await saving;
    expect(h.core.current().isDirty).toBe(dirtyAfter);
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save').map(([, text]) => text.toString())).toEqual(saves);
    if (dirtyAfter) h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 700 });
    await flush();
    expect(h.core.current().isDirty).toBe(false);
  });

  it.each([
    ['a new script', null, 'Untitled.fountain'],
    ['an import titled Heist', 'Heist', 'Heist.fountain'],
    ['an import titled Act 2.txt', 'Act 2.txt', 'Act 2.fountain'],
  ])('Save of %s opens the save dialog with %j; cancelling leaves it dirty and idle', async (_, title, suggested) => {
    const h = await launchedHarness();
    if (title !== null) {
      h.files.respond('confirmDiscard', () => true);
      await h.core.importDocument(async () => ({ content: 'INT. BANK - DAY', title }));
    } else {
      h.type('INT. BANK - DAY');
    }
    await h.core.save();
    expect(h.files.callsTo('saveAs')).toEqual([['INT. BANK - DAY', suggested]]);
    expect(h.core.current()).toMatchObject({ saveState: { kind: 'idle' }, isDirty: true, file: null });
  });

  it('Save As of an open file suggests its own name and moves to the chosen file', async () => {
    const h = await openScript('A');
    h.files.respond('saveAs', () => ({ path: '/scripts/B.fountain', name: 'B.fountain', modifiedMs: 42 }));
    await h.core.saveAs();
    expect(h.files.callsTo('saveAs')).toEqual([['A', 'Act 1.fountain']]);
    expect(h.core.current().file).toEqual({ path: '/scripts/B.fountain', name: 'B.fountain', modifiedMs: 42 });
    expect(h.files.callsTo('recent').length).toBeGreaterThanOrEqual(2);
  });

  it('a manual save of a clean file still writes it', async () => {
    const h = await openScript('A');
    await h.core.save();
    expect(h.files.callsTo('save')).toHaveLength(1);
  });

  it.each([
    ['Replace with mine', true, 2, { kind: 'saved' }, false],
    ['Keep both for now', false, 1, { kind: 'error', message: CHANGED_ON_DISK_MESSAGE }, true],
  ])('a manual save meeting a change on disk asks; %s', async (_, yes, saves, saveState, stillDirty) => {
    const h = await openScript('A');
    h.files.respond('save', (path, _text, options) =>
      options.overwriteChanged
        ? { kind: 'saved', path, name: SCRIPT.name, modifiedMs: 700 }
        : { kind: 'changedOnDisk', diskModifiedMs: 650 },
    );
    h.files.respond('confirmOverwriteChanged', () => yes);
    h.type('AB');
    await h.core.save();
    expect(h.files.callsTo('confirmOverwriteChanged')).toEqual([['Act 1.fountain']]);
    expect(h.files.callsTo('save')).toHaveLength(saves);
    if (yes) expect(h.files.callsTo('save')[1][2]).toEqual({ expectedModifiedMs: 500, overwriteChanged: true });
    expect(h.core.current().saveState).toMatchObject(saveState);
    expect(h.core.current().isDirty).toBe(stillDirty);
  });

  it('a failed save shows its sentence in the save state, not as an error notice, and keeps the text dirty', async () => {
    const h = await openScript('A');
    h.files.respond('save', () => {
      throw 'There isn\u2019t enough space to save \u201cAct 1.fountain\u201d.';
    });
    h.type('AB');
    await h.core.save();
    expect(h.core.current()).toMatchObject({
      saveState: { kind: 'error', message: 'There isn\u2019t enough space to save \u201cAct 1.fountain\u201d.' },
      lastError: null,
      isDirty: true,
    });
  });
});

describe('autosave', () => {
  it('comes 4000 ms after a change, and once', async () => {
    const h = await openScript('A');
    h.type('AB');
    await advance(AUTOSAVE_DELAY_MS - 1);
    expect(h.files.callsTo('save')).toHaveLength(0);
    await advance(1);
    expect(h.files.callsTo('save')).toEqual([[SCRIPT.path, 'AB', { expectedModifiedMs: 500, overwriteChanged: false }]]);
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect(h.files.callsTo('save')).toHaveLength(1);
  });

  it.each([
    ['set back an hour', -3_600_000],
    ['set forward a day', 86_400_000],
  ])('comes 4000 ms after a change though the wall clock is %s meanwhile', async (_, jump) => {
    const h = await openScript('A');
    h.type('AB');
    await advance(1000);
    vi.setSystemTime(Date.now() + jump);
    h.type('ABC');
    await advance(AUTOSAVE_DELAY_MS - 1001);
    expect(h.files.callsTo('save')).toHaveLength(0);
    await advance(1);
    expect(h.files.callsTo('save').map(([, text]) => text.toString())).toEqual(['ABC']);
  });

  it('saves every change within four seconds however steady the typing', async () => {
    const h = await openScript('A');
    const saves: Array<{ at: number; text: string }> = [];
    h.files.respond('save', (path, text) => {
      saves.push({ at: Date.now(), text: text.toString() });
      return { kind: 'saved', path, name: SCRIPT.name, modifiedMs: Date.now() };
    });
    // A keystroke every 300 ms for 18 seconds: never the pause an autosave used to wait for.
    const typed: Array<{ at: number; text: string }> = [];
    for (let text = 'A'; text.length <= 60; ) {
      text += 'x';
      h.type(text);
      typed.push({ at: Date.now(), text });
      await advance(300);
    }
    await advance(AUTOSAVE_DELAY_MS);
    for (const change of typed) {
      // Texts only grow, so the first save at least this long holds the change.
      const holding = saves.find((save) => save.text.length >= change.text.length);
      // Within four seconds, leaving a second of the five the writer is promised for the write.
      expect(holding && holding.at - change.at, change.text).toBeLessThanOrEqual(4000);
    }
    expect(h.core.current().isDirty).toBe(false);
  });

  it('never runs while another operation runs, and is never queued twice', async () => {
    const h = await openScript('A');
    h.files.defer('save');
    h.type('AB');
    void h.core.save();
    await flush();
    h.type('ABC');
    await advance(AUTOSAVE_DELAY_MS);
    h.type('ABCD');
    await advance(AUTOSAVE_DELAY_MS * 2);
    expect(h.files.callsTo('save')).toHaveLength(1);

    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 600 });
    await flush();
    expect(h.files.callsTo('save')).toHaveLength(2);
    expect(h.files.callsTo('save')[1][1]).toBe('ABCD');

    // Had the second firing queued another autosave, it would run the moment this one ends.
    h.type('ABCDE');
    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 601 });
    await flush();
    expect(h.files.callsTo('save')).toHaveLength(2);
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save')).toHaveLength(3);
    expect(h.files.callsTo('save')[2][1]).toBe('ABCDE');
  });

  it('does nothing for a new script or a clean one', async () => {
    const h = await launchedHarness();
    h.type('New words');
    await advance(AUTOSAVE_DELAY_MS * 3);
    const opened = await openScript('A');
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect([...h.files.callsTo('save'), ...opened.files.callsTo('save'), ...h.files.callsTo('saveAs')]).toEqual([]);
  });

  it('meeting a change on disk never asks, shows the sentence and stops until a save succeeds', async () => {
    const h = await openScript('A');
    h.files.respond('save', (path, _text, options) =>
      options.overwriteChanged
        ? { kind: 'saved', path, name: SCRIPT.name, modifiedMs: 700 }
        : { kind: 'changedOnDisk', diskModifiedMs: 650 },
    );
    h.type('AB');
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save')).toHaveLength(1);
    expect(h.files.callsTo('confirmOverwriteChanged')).toHaveLength(0);
    expect(h.core.current().saveState).toEqual({ kind: 'error', message: CHANGED_ON_DISK_MESSAGE });

    h.type('ABC');
    await advance(AUTOSAVE_DELAY_MS * 3);
    await h.core.saveQuietly();
    expect(h.files.callsTo('save')).toHaveLength(1);

    h.files.respond('confirmOverwriteChanged', () => true);
    await h.core.save();
    expect(h.core.current().saveState.kind).toBe('saved');
    h.type('ABCD');
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save').at(-1)).toEqual([
      SCRIPT.path,
      'ABCD',
      { expectedModifiedMs: 700, overwriteChanged: false },
    ]);
  });

  it('after a failure tries again about every 4 seconds while the text stays dirty', async () => {
    const h = await openScript('A');
    h.files.respond('save', () => {
      throw 'The disk is full.';
    });
    h.type('AB');
    await advance(AUTOSAVE_DELAY_MS);
    await advance(AUTOSAVE_DELAY_MS);
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save')).toHaveLength(3);
    expect(h.core.current().saveState).toEqual({ kind: 'error', message: 'The disk is full.' });
  });
});

/** A long script opened, with the editor's own text built from the opened string and handed over. */
async function openedInEditor(): Promise<{ opened: string; h: Harness; state: EditorState }> {
  const opened = 'INT. HALL - DAY\n\nShe waits.\n'.repeat(2000);
  const h = await openScript(opened);
  const state = EditorState.create({ doc: opened });
  rememberString(state.doc, opened);
  h.core.handleDocumentChange(state.doc, 0);
  return { opened, h, state };
}

describe('the unsaved mark', () => {
  it('tells an edit from the opened text without reading the whole script', async () => {
    const open = await openedInEditor();
    const { h } = open;
    let { state } = open;
    const wholeReads = vi.spyOn(Text.prototype, 'toString');
    const edit = (changes: { from: number; to?: number; insert: string }) => {
      state = state.update({ changes }).state;
      h.core.handleDocumentChange(state.doc, changes.from);
    };
    // One letter for another: the same length, so the lengths cannot tell.
    edit({ from: 17, to: 18, insert: 'X' });
    expect(h.core.current().isDirty).toBe(true);
    edit({ from: 17, to: 18, insert: 'S' });
    expect(h.core.current().isDirty).toBe(false);
    expect(wholeReads).not.toHaveBeenCalled();
    wholeReads.mockRestore();
  });
});

describe('the open script as sync reads it', () => {
  it('gives its lengths and unsaved mark right across edits, an undo to the saved text and a save, reading no text', async () => {
    const open = await openedInEditor();
    const { opened, h } = open;
    let { state } = open;
    const wholeReads = vi.spyOn(Text.prototype, 'toString');
    const steps: [string, () => void, boolean][] = [
      ['a letter for another', () => (state = state.update({ changes: { from: 17, to: 18, insert: 'X' } }).state), true],
      ['an insertion', () => (state = state.update({ changes: { from: 0, insert: 'FADE IN:\n' } }).state), true],
      ['both undone', () => (state = state.update({ changes: [{ from: 0, to: 9 }, { from: 26, to: 27, insert: 'S' }] }).state), false],
      ['a line added again', () => (state = state.update({ changes: { from: state.doc.length, insert: 'THE END' } }).state), true],
    ];
    for (const [name, edit, unsaved] of steps) {
      edit();
      h.core.handleDocumentChange(state.doc, 0);
      const { length, savedLength, unsaved: reported } = h.core.syncDocument();
      expect({ name, length, savedLength, unsaved: reported }).toEqual({ name, length: state.doc.length, savedLength: opened.length, unsaved });
    }
    expect(wholeReads).not.toHaveBeenCalled();
    wholeReads.mockRestore();
    await h.core.save();
    const saved = h.core.syncDocument();
    const after = opened.length + 'THE END'.length;
    expect({ length: saved.length, savedLength: saved.savedLength, unsaved: saved.unsaved }).toEqual({ length: after, savedLength: after, unsaved: false });
    expect(saved.savedText).toBe(saved.text);
    expect(saved.text).toBe(`${opened}THE END`);
  });

  it('counts a text given with Windows line breaks by the string it reads as', async () => {
    const opened = 'INT. HALL - DAY\r\n\r\nShe waits.\r\n';
    const h = await openScript(opened);
    const doc = Text.of(opened.split('\r\n'));
    rememberString(doc, opened);
    h.core.handleDocumentChange(doc, 0);
    expect(h.core.syncDocument()).toMatchObject({ length: opened.length, savedLength: opened.length, unsaved: false, text: opened });
  });
});

describe('the changed-on-disk check when the window gains focus', () => {
  it('reloads a clean file another program changed, without re-reading the recent list', async () => {
    const h = await openScript('A');
    const recentReads = h.files.callsTo('recent').length;
    h.files.respond('fileModified', () => 800);
    h.files.respond('openRecent', (path) => ({ path, name: SCRIPT.name, contents: 'NEW', modifiedMs: 800 }));
    await h.core.checkDiskChange();
    expect(h.core.current()).toMatchObject({
      documentValue: 'NEW',
      isDirty: false,
      file: { ...SCRIPT, modifiedMs: 800 },
      loadRevision: 2,
    });
    expect(h.editor.text).toBe('NEW');
    expect(h.files.callsTo('recent')).toHaveLength(recentReads);
  });

  it('suspends autosave and shows the sentence when the text is dirty', async () => {
    const h = await openScript('A');
    h.files.respond('fileModified', () => 800);
    h.type('AB');
    await h.core.checkDiskChange();
    expect(h.files.callsTo('openRecent')).toHaveLength(0);
    expect(h.core.current()).toMatchObject({
      documentValue: 'AB',
      saveState: { kind: 'error', message: CHANGED_ON_DISK_MESSAGE },
    });
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect(h.files.callsTo('save')).toHaveLength(0);
  });

  it.each([
    ['the same time', 500],
    ['no time (the file is gone)', null],
  ])('does nothing when the disk answers %s', async (_, time) => {
    const h = await openScript('A');
    h.files.respond('fileModified', () => time);
    await h.core.checkDiskChange();
    expect(h.files.callsTo('openRecent')).toHaveLength(0);
    expect(h.core.current().saveState).toEqual({ kind: 'idle' });
  });

  it('keeps text typed while the changed file was being read', async () => {
    const h = await openScript('A');
    h.files.respond('fileModified', () => 800);
    h.files.defer('openRecent');
    const checking = h.core.checkDiskChange();
    await flush();
    h.type('AB');
    h.files.next('openRecent').resolve({ ...SCRIPT, contents: 'NEW', modifiedMs: 800 });
    await checking;
    expect(h.core.current()).toMatchObject({ documentValue: 'AB', loadRevision: 1 });
  });
});

describe('replacing the document', () => {
  it('asks before replacing unsaved text; Keep editing shows no open dialog', async () => {
    const h = await launchedHarness();
    h.type('mine');
    await h.core.open();
    expect(h.files.callsTo('confirmDiscard')).toEqual([[DISCARD_QUESTION]]);
    expect(h.files.callsTo('openWithDialog')).toHaveLength(0);
    expect(h.core.current().documentValue).toBe('mine');
  });

  it.each([
    ['agrees again', true, 'OTHER'],
    ['keeps editing', false, 'mine, more'],
  ])('asks a second time when the writer typed during the open dialog, and %s', async (_, second, text) => {
    const h = await launchedHarness();
    const answers = [true, second];
    h.files.respond('confirmDiscard', () => answers.shift() ?? false);
    h.files.defer('openWithDialog');
    h.type('mine');
    const opening = h.core.open();
    await flush();
    h.type('mine, more');
    h.files.next('openWithDialog').resolve(OTHER);
    await opening;
    expect(h.files.callsTo('confirmDiscard')).toHaveLength(2);
    expect(h.core.current().documentValue).toBe(text);
  });

  it('runs two opens one after the other: the second question comes after the first open finished', async () => {
    const h = await launchedHarness();
    h.files.defer('confirmDiscard');
    h.files.defer('openWithDialog');
    h.type('mine');
    const first = h.core.open();
    const second = h.core.openRecent(OTHER.path);
    await flush();
    expect(h.files.waitingCount('confirmDiscard')).toBe(1);
    h.files.next('confirmDiscard').resolve(true);
    await flush();
    expect(h.files.waitingCount('confirmDiscard')).toBe(0);
    h.files.next('openWithDialog').resolve({ ...OTHER, path: '/scripts/First.fountain', name: 'First.fountain' });
    await first;
    // The first open left a clean document: the second open needs no question.
    await second;
    expect(h.files.callsTo('confirmDiscard')).toHaveLength(1);
    expect(h.core.current().file?.path).toBe(OTHER.path);
  });

  it('survives a rejected operation: the failure becomes the next error notice and later operations still run', async () => {
    const h = await launchedHarness();
    h.files.respond('openWithDialog', () => {
      throw 'That file could not be read.';
    });
    await h.core.open();
    h.files.respond('openRecent', () => {
      throw { unexpected: true };
    });
    await h.core.openRecent('/x.fountain');
    expect(h.core.current().lastError).toEqual({ id: 2, message: FILE_ERROR_FALLBACK });
    h.core.dismissError();
    h.files.respond('openWithDialog', () => OTHER);
    await h.core.open();
    expect(h.core.current()).toMatchObject({
      documentValue: 'OTHER',
      file: { path: OTHER.path, name: OTHER.name, modifiedMs: 900 },
      lastError: null,
      loadRevision: 1,
    });
    expect(h.editor.replaced.at(-1)).toEqual({ text: 'OTHER', cursor: 0, options: { allowWhileReadOnly: true } });
  });

  it('New starts an empty script without a file', async () => {
    const h = await openScript('A');
    await h.core.newFile();
    expect(h.core.current()).toMatchObject({ documentValue: '', file: null, isDirty: false, loadRevision: 2 });
  });

  it('imports a conversion as a new unsaved script named by its title', async () => {
    const h = await openScript('A');
    const shown = h.editor.replaced.length;
    await h.core.importDocument(async () => ({ content: 'INT. LAB - NIGHT', title: 'Lab' }));
    // The editor takes the imported text once, with no empty script in between.
    expect(h.editor.replaced.slice(shown).map(({ text }) => text)).toEqual(['INT. LAB - NIGHT']);
    expect(h.core.current()).toMatchObject({
      documentValue: 'INT. LAB - NIGHT',
      file: null,
      isDirty: true,
      draftName: 'Lab',
      loadRevision: 2,
    });
    await h.core.importDocument(async () => ({ content: 'X', title: '' }));
    // Dirty now, and the fake answers no to the discard question.
    expect(h.core.current().draftName).toBe('Lab');
    h.files.respond('confirmDiscard', () => true);
    await h.core.importDocument(async () => ({ content: 'X', title: '' }));
    expect(h.core.current()).toMatchObject({ documentValue: 'X', draftName: null });
    await h.core.importDocument(async () => null);
    expect(h.core.current()).toMatchObject({ documentValue: 'X', loadRevision: 3 });
  });
});

describe('typing while an import converts', () => {
  // A conversion may take minutes on a busy machine; the writer types on meanwhile.
  function heldConversion() {
    let land: (content: string) => void = () => {};
    const conversion = () => new Promise<{ content: string; title: string }>((resolve) => (land = (content) => resolve({ content, title: 'Lab' })));
    return { conversion, land: (content: string) => land(content) };
  }

  const copies = (h: Harness) => h.files.callsTo('writeRecovery').map(([copy]) => copy.contents.toString());

  it.each([
    ['a saved script; Keep editing keeps the typing and drops the import', false, false],
    ['a saved script; Discard takes the import', false, true],
    ['unsaved text let go for the import; Keep editing keeps what was typed after', true, false],
    ['unsaved text let go for the import; Discard takes the import', true, true],
  ])('%s: the typing is in a recovery copy while autosave waits, and never replaced without a question', async (_, unsaved, discard) => {
    const h = await openScript('A');
    const answers = unsaved ? [true, discard] : [discard];
    h.files.respond('confirmDiscard', () => answers.shift() ?? false);
    if (unsaved) h.type('A, unsaved');
    const { conversion, land } = heldConversion();
    const importing = h.core.importDocument(conversion);
    await flush();
    h.type('A, typed while it converts');
    // Autosave is due but waits behind the import: the copy keeps the typing should the program die.
    await advance(AUTOSAVE_DELAY_MS + 1000);
    expect(h.files.callsTo('save')).toHaveLength(0);
    expect(copies(h)).toEqual(['A, typed while it converts']);
    expect(h.files.callsTo('writeRecovery')[0][0].path).toBe(SCRIPT.path);

    land('INT. LAB - NIGHT');
    // The import says whether it replaced the script, so a kept script is told, not left silent.
    expect(await importing).toBe(discard);
    await flush();
    expect(h.files.callsTo('confirmDiscard')).toHaveLength(unsaved ? 2 : 1);
    if (discard) {
      expect(h.core.current()).toMatchObject({ documentValue: 'INT. LAB - NIGHT', file: null, isDirty: true });
      expect(h.files.callsTo('save')).toHaveLength(0);
      return;
    }
    // Kept: the waiting autosave saves it, and the copy goes with the unsaved mark.
    expect(h.core.current()).toMatchObject({ documentValue: 'A, typed while it converts', file: { path: SCRIPT.path } });
    expect(h.files.callsTo('save').map(([, text]) => text.toString())).toEqual(['A, typed while it converts']);
    expect(h.core.current().isDirty).toBe(false);
    expect(h.files.callsTo('clearRecovery').length).toBeGreaterThan(0);
    expect(h.files.calls.at(-1)?.operation).not.toBe('writeRecovery');
  });

  /**
   * The writer types a character every 300 ms for `ms`; each save lands a key later, as a long
   * script's does, so the text is never all saved.
   */
  async function typeOnSavesAnswered(h: Harness, ms: number) {
    for (let at = 0; at < ms; at += 300) {
      await advance(300);
      h.type(h.core.current().documentValue + 'x');
      while (h.files.waitingCount('save') > 0) h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 700 + at });
      await flush();
      expect(h.core.current().isDirty).toBe(true);
    }
  }

  const copyOps = (h: Harness) =>
    h.files.calls.filter(({ operation }) => operation === 'writeRecovery' || operation === 'clearRecovery').map(({ operation }) => operation);

  it.each([
    ['the writer pauses: the save holds every key and the copy goes', () => undefined, 0, ['ABC'], 'cleared'],
    ['keys typed within the autosave wait: the save holds every key the copy holds, the copy goes and no longer follows the text', (h: Harness) => h.type('ABCD'), 2000, ['ABC'], 'cleared'],
    ['keys typed past the autosave wait: the copy takes them and stays, holding what the save lacks', (h: Harness) => h.type('ABCD'), AUTOSAVE_DELAY_MS + 1000, ['ABC', 'ABCD'], 'kept'],
  ])('a save the disk holds while the writer types on; the next save is held too and lands; %s', async (_, typeWhileHeld, heldMs, copiesBefore, afterLanding) => {
    const h = await openScript('A');
    h.files.defer('save');
    h.type('AB');
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.waitingCount('save')).toBe(1);
    h.type('ABC');
    await advance(AUTOSAVE_DELAY_MS + 1000);
    // Autosave waits behind the held save: the copy keeps C.
    expect(copies(h)).toEqual(['ABC']);

    // The held save lands without C: the copy stays. The waiting autosave takes ABC and is held in turn.
    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 600 });
    await flush();
    expect(h.files.callsTo('save').map(([, text]) => text.toString())).toEqual(['AB', 'ABC']);
    expect(copyOps(h)).toEqual(['writeRecovery']);
    typeWhileHeld(h);
    await advance(heldMs);
    expect(copies(h)).toEqual(copiesBefore);

    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 601 });
    await flush();
    expect(copyOps(h).at(-1)).toBe(afterLanding === 'cleared' ? 'clearRecovery' : 'writeRecovery');
    // A crash now offers the copy, never older than the file.
    expect(copies(h).at(-1)?.length).toBeGreaterThanOrEqual(3);

    // The writer types on, every save answered: autosave keeps the keys and the copy is written no more.
    const written = copies(h).length;
    await typeOnSavesAnswered(h, 20_000);
    expect(copies(h)).toHaveLength(written);
    expect(copyOps(h).at(-1)).toBe('clearRecovery');
    await advance(AUTOSAVE_DELAY_MS);
    h.files.next('save').resolve({ kind: 'saved', path: SCRIPT.path, name: SCRIPT.name, modifiedMs: 901 });
    await flush();
    expect(h.core.current().isDirty).toBe(false);
  });
});

describe('confirmClose', () => {
  it('answers yes for a clean script without asking, and removes the recovery copy', async () => {
    const h = await openScript('A');
    await expect(h.core.confirmClose()).resolves.toBe(true);
    expect(h.files.callsTo('confirmDiscard')).toHaveLength(0);
    expect(h.files.callsTo('clearRecovery')).toHaveLength(1);
  });

  it('waits for queued operations before asking', async () => {
    const h = await openScript('A');
    h.files.defer('save');
    h.files.respond('confirmDiscard', () => true);
    h.type('AB');
    void h.core.save();
    let answer: boolean | null = null;
    void h.core.confirmClose().then((yes) => (answer = yes));
    await flush();
    expect(h.files.callsTo('confirmDiscard')).toHaveLength(0);
    h.files.next('save').reject('The disk is full.');
    await flush();
    expect(h.files.callsTo('confirmDiscard')).toEqual([[DISCARD_QUESTION]]);
    expect(answer).toBe(true);
    expect(h.files.callsTo('clearRecovery')).toHaveLength(1);
  });

  it('keeps the window and the copy when the writer keeps editing; a yes stops a pending autosave', async () => {
    const h = await openScript('A');
    h.type('AB');
    await expect(h.core.confirmClose()).resolves.toBe(false);
    expect(h.files.callsTo('clearRecovery')).toHaveLength(0);
    h.files.respond('confirmDiscard', () => true);
    await expect(h.core.confirmClose()).resolves.toBe(true);
    await advance(AUTOSAVE_DELAY_MS * 2);
    expect(h.files.callsTo('save')).toHaveLength(0);
  });

  it.each([
    ['Discard changes', true, 'never comes', 0],
    ['Keep editing', false, 'comes again', 1],
  ])('no autosave writes the text while the close question is open; after %s it %s', async (_, letGo, __, saves) => {
    const h = await openScript('A');
    h.files.defer('confirmDiscard');
    h.type('AB');
    const closing = h.core.confirmClose();
    await flush();
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect(h.files.callsTo('save')).toHaveLength(0);
    h.files.next('confirmDiscard').resolve(letGo);
    await expect(closing).resolves.toBe(letGo);
    await advance(AUTOSAVE_DELAY_MS);
    expect(h.files.callsTo('save')).toHaveLength(saves);
  });
});

describe('after the writer lets the text go at a close', () => {
  // The window goes a moment later, and on a busy machine that moment is long. Meanwhile the window
  // gets its focus back from the question, and the focus check finishes one more operation.
  it.each([
    ['a healthy file: no autosave writes the let-go text over the file', false],
    ['a file whose last save failed: no recovery copy brings the let-go text back at the next start', true],
  ])('%s', async (_, diskFull) => {
    const h = await openScript('A');
    if (diskFull) {
      h.files.respond('save', () => {
        throw 'The disk is full.';
      });
    }
    h.type('AB');
    if (diskFull) await advance(AUTOSAVE_DELAY_MS + 2000);
    h.files.defer('confirmDiscard');
    const closing = h.core.confirmClose();
    await flush();
    // The writer takes longer than an autosave's wait to answer.
    await advance(AUTOSAVE_DELAY_MS * 2);
    h.files.next('confirmDiscard').resolve(true);
    await expect(closing).resolves.toBe(true);
    const saves = h.files.callsTo('save').length;
    const copies = h.files.callsTo('writeRecovery').length;
    const cleared = h.files.calls.findIndex((call) => call.operation === 'clearRecovery');

    await h.core.checkDiskChange();
    // Sync asks for a quiet save when another device takes the script over.
    await h.core.saveQuietly();
    await advance(AUTOSAVE_DELAY_MS * 3);
    expect(h.files.callsTo('save')).toHaveLength(saves);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(copies);
    expect(h.files.calls.slice(cleared).some((call) => call.operation === 'writeRecovery')).toBe(false);

    // The window stayed after all (the quit failed) and the writer types on: the text is kept again.
    h.type('ABC');
    await advance(AUTOSAVE_DELAY_MS + 2000);
    const kept = diskFull ? h.files.callsTo('writeRecovery') : h.files.callsTo('save');
    expect(kept.length).toBeGreaterThan(diskFull ? copies : saves);
  });
});

describe('the last-script note', () => {
  async function notes(h: Harness) {
    await flush();
    return h.files.callsTo('setLastScript').map(([path]) => path);
  }

  it('leaves the stored script alone at a launch without a file, then follows every load and save', async () => {
    const h = await launchedHarness();
    expect(await notes(h)).toEqual([]);
    h.files.respond('openWithDialog', () => OTHER);
    await h.core.open();
    expect(await notes(h)).toEqual([OTHER.path]);
    await h.core.newFile();
    expect(await notes(h)).toEqual([OTHER.path, null]);
    h.type('words');
    h.files.respond('saveAs', () => ({ path: '/scripts/New.fountain', name: 'New.fountain', modifiedMs: 5 }));
    await h.core.save();
    expect(await notes(h)).toEqual([OTHER.path, null, '/scripts/New.fountain']);
  });

  it('notes a reopened script at once', async () => {
    const h = await openScript('A');
    expect(await notes(h)).toEqual([SCRIPT.path]);
  });
});
