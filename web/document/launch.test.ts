import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DISCARD_QUESTION } from './documentCore';
import type { Recovery, ReopenResult } from './records';
import { createHarness, flush, SCRIPT } from './testing/harness';
import type { FileRecord, LaunchResult } from './types';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const NEW_COPY: Recovery = { contents: 'Unsaved new', path: null, name: null, baseModifiedMs: null, savedAtMs: 1 };
const FILE_COPY: Recovery = { contents: 'Unsaved A', path: SCRIPT.path, name: SCRIPT.name, baseModifiedMs: 400, savedAtMs: 1 };
const GONE_COPY: Recovery = { ...FILE_COPY, path: '/gone/Old.fountain', name: 'Old.fountain' };
const NO_BASE_COPY: Recovery = { ...FILE_COPY, baseModifiedMs: null };

const LAST = { path: '/scripts/Last.fountain', name: 'Last.fountain' };
const OPENED: ReopenResult = { kind: 'opened', ...LAST, contents: 'Last text', modifiedMs: 77 };
const MISSING: ReopenResult = { kind: 'missing', ...LAST };
const UNREACHABLE: ReopenResult = { kind: 'unreachable', ...LAST };
const UNREADABLE: ReopenResult = { kind: 'unreadable', ...LAST, message: 'That file is too large to open.' };

type Reopen = ReopenResult | 'fails' | 'not asked';
type Typed = 'no' | 'during the question' | 'before the reopen answer';

interface Row {
  name: string;
  copy: Recovery | null | 'unreadable';
  recover?: boolean;
  reopen: Reopen;
  typed?: Typed;
  /** The answer to a second discard question. */
  discardAgain?: boolean;
  text: string;
  file: FileRecord | null;
  launch: LaunchResult | null;
  cleared?: boolean;
}

const rows: Row[] = [
  { name: 'no copy, nothing to reopen', copy: null, reopen: { kind: 'none' }, text: '', file: null, launch: null },
  { name: 'an unreadable copy counts as none', copy: 'unreadable', reopen: { kind: 'none' }, text: '', file: null, launch: null },
  {
    name: 'no copy, the last script opens',
    copy: null,
    reopen: OPENED,
    text: 'Last text',
    file: { ...LAST, modifiedMs: 77 },
    launch: { kind: 'reopened', path: LAST.path, revision: 1 },
  },
  { name: 'no copy, the last script is missing', copy: null, reopen: MISSING, text: '', file: null, launch: MISSING },
  { name: 'no copy, the last script is unreachable', copy: null, reopen: UNREACHABLE, text: '', file: null, launch: UNREACHABLE },
  { name: 'no copy, the last script is unreadable', copy: null, reopen: UNREADABLE, text: '', file: null, launch: UNREADABLE },
  { name: 'no copy, the check fails', copy: null, reopen: 'fails', text: '', file: null, launch: null },
  {
    name: 'no copy, typed before the last script answered',
    copy: null,
    reopen: OPENED,
    typed: 'before the reopen answer',
    text: 'typed',
    file: null,
    launch: null,
  },
  {
    name: 'no copy, typed before the missing answer',
    copy: null,
    reopen: MISSING,
    typed: 'before the reopen answer',
    text: 'typed',
    file: null,
    launch: null,
  },
  {
    name: 'a new script recovered',
    copy: NEW_COPY,
    recover: true,
    reopen: 'not asked',
    text: 'Unsaved new',
    file: null,
    launch: null,
  },
  {
    name: 'a file recovered, with the copy\u2019s base time',
    copy: FILE_COPY,
    recover: true,
    reopen: 'not asked',
    text: 'Unsaved A',
    file: { ...SCRIPT, modifiedMs: 400 },
    launch: null,
  },
  {
    name: 'a file recovered whose copy has no base time',
    copy: NO_BASE_COPY,
    recover: true,
    reopen: 'not asked',
    text: 'Unsaved A',
    file: { ...SCRIPT, modifiedMs: 0 },
    launch: null,
  },
  {
    name: 'a copy whose file no longer opens is recovered as a new script',
    copy: GONE_COPY,
    recover: true,
    reopen: 'not asked',
    text: 'Unsaved A',
    file: null,
    launch: null,
  },
  {
    name: 'typed during the question, then kept on recovering',
    copy: NEW_COPY,
    recover: true,
    reopen: 'not asked',
    typed: 'during the question',
    discardAgain: false,
    text: 'typed',
    file: null,
    launch: null,
  },
  {
    name: 'typed during the question, then let it go for the copy',
    copy: FILE_COPY,
    recover: true,
    reopen: 'not asked',
    typed: 'during the question',
    discardAgain: true,
    text: 'Unsaved A',
    file: { ...SCRIPT, modifiedMs: 400 },
    launch: null,
  },
  {
    name: 'copy discarded, the last script opens',
    copy: FILE_COPY,
    recover: false,
    reopen: OPENED,
    text: 'Last text',
    file: { ...LAST, modifiedMs: 77 },
    launch: { kind: 'reopened', path: LAST.path, revision: 1 },
    cleared: true,
  },
  {
    name: 'copy discarded, the last script is missing',
    copy: NEW_COPY,
    recover: false,
    reopen: MISSING,
    text: '',
    file: null,
    launch: MISSING,
    cleared: true,
  },
  {
    name: 'copy discarded after typing during the question',
    copy: NEW_COPY,
    recover: false,
    reopen: OPENED,
    typed: 'during the question',
    text: 'typed',
    file: null,
    launch: null,
    cleared: true,
  },
];

describe('the launch', () => {
  it.each(rows)('$name', async (row) => {
    const h = createHarness((files) => {
      files.respond('readRecovery', () => {
        if (row.copy === 'unreadable') throw 'The copy could not be read.';
        return row.copy;
      });
      files.respond('openRecent', (path) => {
        if (path !== SCRIPT.path) throw 'That file is not in your recent files.';
        return { ...SCRIPT, contents: 'On disk', modifiedMs: 900 };
      });
      files.respond('confirmDiscard', () => row.discardAgain ?? false);
      files.defer('confirmRecover');
      files.defer('reopenLast');
    });
    h.core.attach();
    h.core.attach();
    await flush();

    if (row.copy !== null && row.copy !== 'unreadable') {
      if (row.typed === 'during the question') h.type('typed');
      h.files.next('confirmRecover').resolve(row.recover ?? false);
      await flush();
    }
    if (row.reopen === 'not asked') {
      expect(h.files.waitingCount('reopenLast')).toBe(0);
    } else {
      if (row.typed === 'before the reopen answer') h.type('typed');
      const waiting = h.files.next('reopenLast');
      if (row.reopen === 'fails') waiting.reject('The check failed.');
      else waiting.resolve(row.reopen);
      await flush();
    }

    const state = h.core.current();
    expect(state.launched).toBe(true);
    expect({ text: state.documentValue, file: state.file, launch: state.launch }).toEqual({
      text: row.text,
      file: row.file,
      launch: row.launch,
    });
    expect(h.files.callsTo('readRecovery')).toHaveLength(1);
    expect(h.files.callsTo('clearRecovery').length > 0).toBe(row.cleared ?? false);
    const askedAgain = row.typed === 'during the question' && row.recover === true;
    expect(h.files.callsTo('confirmDiscard')).toEqual(askedAgain ? [[DISCARD_QUESTION]] : []);
  });

  it('shows recovered text as unsaved against the file, and keeps the copy until the text is safe', async () => {
    const h = createHarness((files) => {
      files.respond('readRecovery', () => FILE_COPY);
      files.respond('confirmRecover', () => true);
      files.respond('openRecent', (path) => ({ path, name: SCRIPT.name, contents: 'On disk', modifiedMs: 900 }));
    });
    h.core.attach();
    await flush();
    expect(h.core.current()).toMatchObject({ documentValue: 'Unsaved A', savedText: 'On disk', isDirty: true });
    expect(h.editor.text).toBe('Unsaved A');
    expect(h.files.callsTo('clearRecovery')).toHaveLength(0);
    expect(h.files.callsTo('recent').length).toBe(2);

    // The file changed after the copy was made: the first save meets the change and asks.
    h.files.respond('save', (_path, _text, options) =>
      options.overwriteChanged
        ? { kind: 'saved', ...SCRIPT, modifiedMs: 950 }
        : { kind: 'changedOnDisk', diskModifiedMs: 900 },
    );
    h.files.respond('confirmOverwriteChanged', () => true);
    await h.core.save();
    expect(h.files.callsTo('save')[0][2]).toEqual({ expectedModifiedMs: 400, overwriteChanged: false });
    expect(h.files.callsTo('confirmOverwriteChanged')).toHaveLength(1);
    expect(h.core.current().isDirty).toBe(false);
    expect(h.files.callsTo('clearRecovery')).toHaveLength(1);
  });

  it('a recovered copy goes once a save holds it, though the writer typed on behind that save; not while a save fails', async () => {
    const h = createHarness((files) => {
      files.respond('readRecovery', () => FILE_COPY);
      files.respond('confirmRecover', () => true);
      files.respond('openRecent', (path) => ({ path, name: SCRIPT.name, contents: 'On disk', modifiedMs: 400 }));
      files.defer('save');
    });
    h.core.attach();
    await flush();
    for (const lands of [false, true]) {
      h.type(`${h.core.current().documentValue}, more`);
      const saving = h.core.save();
      await flush();
      // Keys land behind the save, as they do behind a long script's.
      h.type(`${h.core.current().documentValue}, and more`);
      const save = h.files.next('save');
      if (lands) save.resolve({ kind: 'saved', ...SCRIPT, modifiedMs: 950 });
      else save.reject('The disk is full.');
      await saving;
      await flush();
      expect(h.core.current().isDirty).toBe(true);
      expect(h.files.callsTo('clearRecovery')).toHaveLength(lands ? 1 : 0);
    }
  });

  it('a recovered copy whose text equals the file is removed at once', async () => {
    const h = createHarness((files) => {
      files.respond('readRecovery', () => ({ ...FILE_COPY, contents: 'On disk' }));
      files.respond('confirmRecover', () => true);
      files.respond('openRecent', (path) => ({ path, name: SCRIPT.name, contents: 'On disk', modifiedMs: 900 }));
    });
    h.core.attach();
    await flush();
    expect(h.files.callsTo('clearRecovery')).toHaveLength(1);
  });

  it('keeps autosave, the copy and the last-script note off until it has finished', async () => {
    const h = createHarness((files) => files.defer('readRecovery'));
    h.core.attach();
    await flush();
    h.type('typed early');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(0);
    h.files.next('readRecovery').resolve(null);
    await flush();
    expect(h.core.current().launched).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(1);
    expect(h.files.callsTo('setLastScript')).toHaveLength(0);
  });
});
