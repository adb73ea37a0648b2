import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Recovery } from '../../document/records';
import { createFakeFileCommands } from '../../document/testing/fakeFileCommands';
import { FakeEditor, flush, SCRIPT } from '../../document/testing/harness';
import { useDocumentController } from '../../document/useDocumentController';
import { askLaunchAhead } from './launchAhead';

afterEach(cleanup);

const COPY: Recovery = { contents: 'Kept', path: null, name: null, baseModifiedMs: null, savedAtMs: 1 };

describe('askLaunchAhead', () => {
  it.each([
    // recovery copy, the writer takes it, what is asked ahead, what the launch shows
    ['no copy', null, false, ['readRecovery', 'reopenLast'], 'Last'],
    ['an unreadable copy store', 'fails', false, ['readRecovery', 'reopenLast'], 'Last'],
    ['a copy taken', COPY, true, ['readRecovery'], 'Kept'],
    ['a copy refused', COPY, false, ['readRecovery'], 'Last'],
  ] as const)('asks what the launch asks, in its order, once each: %s', async (_, copy, take, ahead, shown) => {
    const files = createFakeFileCommands();
    files.respond('readRecovery', () => {
      if (copy === 'fails') throw new Error('unreadable');
      return copy;
    });
    files.respond('confirmRecover', () => take);
    files.respond('reopenLast', () => ({ kind: 'opened', ...SCRIPT, contents: 'Last' }));
    const commands = askLaunchAhead(files.commands);
    await act(() => flush());
    expect(files.calls.map((call) => call.operation)).toEqual(ahead);

    const editorRef = { current: new FakeEditor() };
    const view = renderHook(() => useDocumentController(commands, editorRef));
    await act(() => flush());
    expect(view.result.current.documentValue).toBe(shown);
    expect(files.callsTo('readRecovery')).toHaveLength(1);
    expect(files.callsTo('reopenLast')).toHaveLength(shown === 'Last' ? 1 : 0);
  });

  it('asks afresh once the answers asked ahead are taken', async () => {
    const files = createFakeFileCommands();
    const commands = askLaunchAhead(files.commands);
    await commands.readRecovery();
    await commands.reopenLast();
    await commands.readRecovery();
    await commands.reopenLast();
    expect(files.callsTo('readRecovery')).toHaveLength(2);
    expect(files.callsTo('reopenLast')).toHaveLength(2);
  });
});
