import '../../editor/testing/domShims';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Breakdown } from '../../screenplay/castTypes';
import { READ_EMPTY_TEXT } from '../../screenplay/pages/readViewModel';
import { recordScrolling } from '../testing/scrollRecorder';
import { LazyCastPanel, LazyReadView } from './lazySheets';

afterEach(cleanup);

const BREAKDOWN: Breakdown = {
  title: 'Night',
  characters: [{ name: 'MARA', lines: 9, kind: 'person', members: [] }],
  stats: { sceneCount: 1, pageCount: 1, totalLines: 20, totalWords: 100 },
};

const parts = [
  {
    name: 'the read view',
    draw: (active: boolean) => <LazyReadView tokens={[]} active={active} theme="light" />,
    opening: 'Opening the pages…',
    shown: () => screen.findByText(READ_EMPTY_TEXT),
  },
  {
    name: 'the cast sheet',
    draw: (active: boolean) => (
      <LazyCastPanel breakdown={BREAKDOWN} highlightedCharacter={null} isActive={active} profiles={[]} onProfileSave={vi.fn()} />
    ),
    opening: 'Opening the cast…',
    shown: () => screen.findByText('MARA'),
  },
];

describe('sheets loaded on first use', () => {
  it.each(parts)('$name: nothing while the writer writes, then says it is opening until it is drawn, and stays', async ({ draw, opening, shown }) => {
    recordScrolling();
    const { container, rerender } = render(draw(false));
    expect(container.textContent).toBe('');
    rerender(draw(true));
    expect(screen.getByText(opening).closest('[aria-busy=true]')).not.toBeNull();
    await shown();
    expect(screen.queryByText(opening)).toBeNull();
    // Hidden again, the loaded part stays drawn, as the other layers do.
    const drawn = await shown();
    rerender(draw(false));
    expect(drawn.isConnected).toBe(true);
  });
});
