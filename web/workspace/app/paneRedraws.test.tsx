// The root draws its header and dialogs often (a sync state, a dialog opening): the writing pane,
// the costly part, is drawn again only when a value it takes changes.
import '../../editor/testing/domShims';
import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeFileCommands } from '../../document/testing/fakeFileCommands';
import { settle } from '../../shell/testing/fakeNative';
import type { WriterPaneProps } from '../types';
import { samePaneProps } from '../pane/workspacePaneProps';
import { DesktopApp } from './DesktopApp';
import { setUpRootTests } from './testing/rootTestPage';

const drawn = vi.hoisted(() => [] as WriterPaneProps[]);
vi.mock('../pane/WriterPane', () => ({
  WriterPane: (props: WriterPaneProps) => {
    drawn.push(props);
    return null;
  },
}));

setUpRootTests();
beforeEach(() => {
  drawn.length = 0;
});

describe('the writing pane under the root', () => {
  it('is not drawn again for a dialog the root opens, and is for a change it shows', async () => {
    render(<DesktopApp fileCommands={createFakeFileCommands().commands} />);
    await act(() => settle());
    const before = drawn.length;
    const last = drawn[before - 1];
    act(() => last.menus.app?.onAbout?.());
    await act(() => settle());
    expect(document.querySelector('[role=dialog]')).not.toBeNull();
    expect(drawn.length).toBe(before);
    act(() => last.view.onModeChange('cast'));
    expect(drawn.at(-1)?.view.mode).toBe('cast');
  });

  const onSave = () => undefined;
  const props = (mode: 'write' | 'cast', save = onSave, className?: string) =>
    ({
      className,
      view: { mode, onModeChange: onSave },
      menus: { versionsCta: undefined, files: undefined, app: undefined },
      document: { onDocumentChange: save },
    }) as unknown as WriterPaneProps;

  it.each([
    ['the same values in new groups', props('write'), props('write'), true],
    ['a value changed in a group', props('write'), props('cast'), false],
    ['a function changed in a group', props('write'), props('write', () => undefined), false],
    ['a top-level value changed', props('write', onSave, 'a'), props('write', onSave, 'b'), false],
    ['a group that gained a key', props('write'), { ...props('write'), document: { onDocumentChange: onSave, readOnly: undefined } }, false],
  ])('compares the pane values: %s', (_, a, b, same) => {
    expect(samePaneProps(a, b)).toBe(same);
  });
});
