import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Recovery, ReopenResult } from '../../document/records';
import { createFakeFileCommands } from '../../document/testing/fakeFileCommands';
import { FakeEditor, flush, SCRIPT } from '../../document/testing/harness';
import { useDocumentController } from '../../document/useDocumentController';
import { askLaunchAhead, OPENED_AHEAD_GRACE_MS, OPENED_AHEAD_MAX_CHARS } from './launchAhead';

afterEach(cleanup);

const COPY: Recovery = { contents: 'Kept', path: null, name: null, baseModifiedMs: null, savedAtMs: 1 };
const LAST: ReopenResult = { kind: 'opened', ...SCRIPT, contents: 'Last' };
const LONG_TEXT = 'Long.\n\n'.repeat(OPENED_AHEAD_MAX_CHARS / 7 + 1);
const LONG: ReopenResult = { ...LAST, contents: LONG_TEXT };

describe('askLaunchAhead', () => {
  it.each([
    // recovery copy, the writer takes it, what the launch shows, how often the last script is asked
    ['no copy', null, false, 'Last', 1],
    ['an unreadable copy store', 'fails', false, 'Last', 1],
    ['a copy taken', COPY, true, 'Kept', 1],
    // Asked again once the copy is turned down: the file may have changed while the question was up.
    ['a copy refused', COPY, false, 'Last', 2],
  ] as const)('asks for the copy and the last script at once, and the launch shows what it would: %s', async (_, copy, take, shown, reopens) => {
    const files = createFakeFileCommands();
    files.respond('readRecovery', () => {
      if (copy === 'fails') throw new Error('unreadable');
      return copy;
    });
    files.respond('confirmRecover', () => take);
    files.respond('reopenLast', () => LAST);
    const { commands } = askLaunchAhead(files.commands);
    expect(files.calls.map((call) => call.operation)).toEqual(['readRecovery', 'reopenLast']);

    const editorRef = { current: new FakeEditor() };
    const view = renderHook(() => useDocumentController(commands, editorRef));
    await act(() => flush());
    expect(view.result.current.documentValue).toBe(shown);
    expect(files.callsTo('readRecovery')).toHaveLength(1);
    expect(files.callsTo('reopenLast')).toHaveLength(reopens);
  });

  it.each([
    // which answer comes first, the copy: a copy is offered whichever answer comes first
    ['the last script first, a copy', 'reopenLast', COPY],
    ['the copy first, a copy', 'readRecovery', COPY],
    ['the last script first, no copy', 'reopenLast', null],
    ['the copy first, no copy', 'readRecovery', null],
  ] as const)('%s', async (_, first, copy) => {
    const files = createFakeFileCommands();
    files.defer('readRecovery');
    files.defer('reopenLast');
    files.respond('confirmRecover', () => true);
    const ahead = askLaunchAhead(files.commands);
    let shownFirst: unknown = 'pending';
    void ahead.lastScript().then((script) => (shownFirst = script?.contents ?? null));
    const rendered = ahead.openedAhead(new Promise(() => undefined));
    const answer = { readRecovery: () => files.next('readRecovery').resolve(copy), reopenLast: () => files.next('reopenLast').resolve(LAST) };
    answer[first]();
    await act(() => flush());
    // The last script's answer alone shows nothing: a copy may yet come. A copy alone settles it.
    expect(shownFirst).toBe(first === 'readRecovery' && copy ? null : 'pending');
    answer[first === 'readRecovery' ? 'reopenLast' : 'readRecovery']();
    await act(() => flush());
    expect(shownFirst).toBe(copy ? null : 'Last');
    const opened = await rendered;
    expect(opened?.contents ?? null).toBe(copy ? null : 'Last');

    const view = renderHook(() => useDocumentController(ahead.commands, { current: new FakeEditor() }, opened));
    await act(() => flush());
    expect(view.result.current.documentValue).toBe(copy ? 'Kept' : 'Last');
    expect(files.callsTo('confirmRecover')).toHaveLength(copy ? 1 : 0);
  });

  it('asks afresh once the answers asked ahead are taken', async () => {
    const files = createFakeFileCommands();
    const { commands } = askLaunchAhead(files.commands);
    await commands.readRecovery();
    await commands.reopenLast();
    await commands.readRecovery();
    await commands.reopenLast();
    expect(files.callsTo('readRecovery')).toHaveLength(2);
    expect(files.callsTo('reopenLast')).toHaveLength(2);
  });
});

describe('the last script for the first screen', () => {
  it.each([
    // recovery copy, the last script's answer, what the first screen is given
    ['the last script, no copy', null, LAST, 'Last'],
    ['a long last script', null, LONG, LONG_TEXT],
    ['a copy to offer', COPY, LAST, null],
    ['no last script', null, { kind: 'none' }, null],
    ['a last script gone missing', null, { kind: 'missing', path: '/s/a.fountain', name: 'a.fountain' }, null],
    ['a failed answer', null, 'fails', null],
  ] as const)('%s', async (_, copy, answer, shown) => {
    const files = createFakeFileCommands();
    files.respond('readRecovery', () => copy);
    files.respond('reopenLast', () => {
      if (answer === 'fails') throw new Error('unreadable');
      return answer as ReopenResult;
    });
    const ahead = askLaunchAhead(files.commands);
    expect((await ahead.lastScript())?.contents ?? null).toBe(shown);
    // Nothing is taken from the launch: it still gets the answer asked ahead, and asks again only
    // after a copy, which it offers first.
    await ahead.commands.reopenLast().catch(() => null);
    expect(files.callsTo('reopenLast')).toHaveLength(copy ? 2 : 1);
  });
});

describe('the last script for the first render', () => {
  it('is there at the first render, and the launch only notes it', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => LAST);
    const ahead = askLaunchAhead(files.commands);
    const opened = await ahead.openedAhead(new Promise(() => undefined));
    expect(opened).toEqual({ ...SCRIPT, contents: 'Last' });

    const editorRef = { current: null };
    const view = renderHook(() => useDocumentController(ahead.commands, editorRef, opened));
    // Before any effect or answer: the text and the file are the first render's.
    expect(view.result.current.documentValue).toBe('Last');
    expect(view.result.current.file).toEqual(SCRIPT);
    expect(view.result.current.isDirty).toBe(false);
    await act(() => flush());
    expect(view.result.current.launch).toEqual({ kind: 'reopened', path: SCRIPT.path, revision: 1 });
    expect(view.result.current.loadRevision).toBe(1);
    expect(files.callsTo('readRecovery')).toHaveLength(1);
    expect(files.callsTo('reopenLast')).toHaveLength(1);
  });

  it.each([
    // what is answered, what the launch then shows and notes
    ['a copy to offer', COPY, LAST, 'Kept', null],
    ['a last script gone', null, { kind: 'missing', path: SCRIPT.path, name: SCRIPT.name }, '', 'missing'],
    ['no last script', null, { kind: 'none' }, '', null],
    ['a failed answer', null, 'fails', '', null],
    ['a script too long to build in one block', null, LONG, LONG_TEXT, 'reopened'],
  ] as const)('is not there with %s, and the launch goes its way', async (_, copy, reopen, shown, launch) => {
    const files = createFakeFileCommands();
    files.respond('readRecovery', () => copy);
    files.respond('confirmRecover', () => true);
    files.respond('reopenLast', () => {
      if (reopen === 'fails') throw new Error('unreadable');
      return reopen;
    });
    const ahead = askLaunchAhead(files.commands);
    expect(await ahead.openedAhead(new Promise(() => undefined))).toBeNull();

    const view = renderHook(() => useDocumentController(ahead.commands, { current: new FakeEditor() }, null));
    await act(() => flush());
    // A long text is built for the editor over several tasks.
    await waitFor(() => expect(view.result.current.documentValue).toBe(shown));
    expect(view.result.current.launch?.kind ?? null).toBe(launch);
    expect(files.callsTo('reopenLast').length).toBeLessThanOrEqual(1);
  });

  it('is waited for a while after what it waits beside comes in', async () => {
    vi.useFakeTimers();
    try {
      const files = createFakeFileCommands();
      files.defer('reopenLast');
      const ahead = askLaunchAhead(files.commands);
      await flush();
      let opened: unknown = 'pending';
      void ahead.openedAhead(Promise.resolve()).then((value) => (opened = value));
      await vi.advanceTimersByTimeAsync(OPENED_AHEAD_GRACE_MS / 2);
      expect(opened).toBe('pending');
      files.next('reopenLast').resolve(LAST);
      await vi.advanceTimersByTimeAsync(0);
      expect(opened).toEqual({ ...SCRIPT, contents: 'Last' });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['comes in', () => Promise.resolve()],
    ['fails to come in', () => Promise.reject(new Error('no chunk'))],
  ])('is not waited for long once what it waits beside %s: the launch takes the late answer', async (_, settled) => {
    const files = createFakeFileCommands();
    files.defer('reopenLast');
    const ahead = askLaunchAhead(files.commands);
    await act(() => flush());
    expect(await ahead.openedAhead(settled())).toBeNull();

    const view = renderHook(() => useDocumentController(ahead.commands, { current: new FakeEditor() }, null));
    expect(view.result.current.documentValue).toBe('');
    await act(async () => {
      files.next('reopenLast').resolve(LAST);
      await flush();
    });
    expect(view.result.current.documentValue).toBe('Last');
    expect(files.callsTo('reopenLast')).toHaveLength(1);
  });
});
