import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_HIGHLIGHT_PARTS } from '../../screenplay/parts';
import type { ReadingPart } from '../../screenplay/partTypes';
import { PartsBar } from './PartsBar';
import { PartsPicker } from './PartsPicker';
import { effectiveSelection, toggleSelection } from './readingSelection';

afterEach(cleanup);

const PARTS: ReadingPart[] = [
  { id: '@directions', label: 'Stage directions', lineCount: 30 },
  { id: 'MARA', label: 'MARA', lineCount: 12 },
  { id: 'JOHN', label: 'JOHN', lineCount: 7 },
];

function manyParts(count: number): ReadingPart[] {
  return Array.from({ length: count }, (_, index) => ({ id: `P${index}`, label: `PART ${index}`, lineCount: 1 }));
}

describe('the selection rules', () => {
  it('adds at the end, removes a chosen part and refuses a 41st', () => {
    expect(toggleSelection(['A'], 'B')).toEqual(['A', 'B']);
    expect(toggleSelection(['A', 'B', 'C'], 'B')).toEqual(['A', 'C']);
    const full = manyParts(MAX_HIGHLIGHT_PARTS).map((part) => part.id);
    expect(toggleSelection(full, 'EXTRA')).toBe(full);
    expect(toggleSelection(full, 'P3')).toHaveLength(MAX_HIGHLIGHT_PARTS - 1);
  });

  it('drops parts the script no longer has, keeping the same array when none dropped out', () => {
    const selection = ['MARA', 'JOHN'];
    expect(effectiveSelection(selection, PARTS)).toBe(selection);
    expect(effectiveSelection(['GONE', 'JOHN'], PARTS)).toEqual(['JOHN']);
  });
});

describe('PartsPicker', () => {
  it('filters by label and says when nothing matches, quoting the query as typed', () => {
    render(<PartsPicker parts={PARTS} selection={[]} onToggle={vi.fn()} autoFocus />);
    const search = screen.getByLabelText('Search parts') as HTMLInputElement;
    expect(document.activeElement).toBe(search);
    expect(search.placeholder).toBe('Search parts');
    expect(search.getAttribute('autocomplete')).toBe('off');
    fireEvent.change(search, { target: { value: '  ma ' } });
    expect(screen.getAllByRole('checkbox')).toHaveLength(1);
    expect(screen.getByText('MARA')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'Zed ' } });
    expect(screen.getByText('No part matches “Zed ”.')).toBeTruthy();
  });

  it('with the selection full, disables every unselected box and says so; unticking frees them', () => {
    function Host() {
      const parts = manyParts(MAX_HIGHLIGHT_PARTS + 2);
      const [selection, setSelection] = useState<readonly string[]>(parts.slice(0, MAX_HIGHLIGHT_PARTS).map((p) => p.id));
      return <PartsPicker parts={parts} selection={selection} onToggle={(id) => setSelection((s) => toggleSelection(s, id))} />;
    }
    render(<Host />);
    expect(screen.getByRole('status').textContent).toBe(
      "That's the most parts at once (40). Clear one to add another.",
    );
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.filter((box) => box.disabled)).toHaveLength(2);
    expect(boxes[40].closest('label')?.className).toContain('writer-parts-picker__row--blocked');
    fireEvent.click(boxes[40]);
    expect(screen.getByRole('status')).toBeTruthy();
    fireEvent.click(boxes[0]);
    expect(screen.queryByRole('status')).toBeNull();
    expect((screen.getAllByRole('checkbox') as HTMLInputElement[]).some((box) => box.disabled)).toBe(false);
  });

  it('shows each selected part with the swatch of its place in the selection', () => {
    const parts = manyParts(8);
    const selection = parts.slice(0, 7).map((part) => part.id);
    render(<PartsPicker parts={parts} selection={selection} onToggle={vi.fn()} />);
    const swatches = Array.from(document.querySelectorAll('[data-part-swatch]')).map((s) => s.getAttribute('data-part-swatch'));
    // The seventh part takes the first colour again.
    expect(swatches).toEqual(['0', '1', '2', '3', '4', '5', '0']);
  });
});

describe('PartsBar', () => {
  function Host({ onDownload }: { onDownload?: () => void }) {
    const [selection, setSelection] = useState<readonly string[]>([]);
    return (
      <PartsBar
        parts={PARTS}
        selection={selection}
        onToggle={(id) => setSelection((s) => toggleSelection(s, id))}
        onClear={() => setSelection([])}
        onDownload={onDownload}
      />
    );
  }

  it('without a selection shows only the label and Choose parts', () => {
    render(<Host onDownload={vi.fn()} />);
    const bar = screen.getByTestId('read-highlight-bar');
    expect(bar.textContent).toBe('Highlight partsChoose parts');
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Download PDF/ })).toBeNull();
  });

  it('picks parts in a dialog that stays open, shows chips in selection order and returns the focus', () => {
    const onDownload = vi.fn();
    render(<Host onDownload={onDownload} />);
    const open = screen.getByRole('button', { name: 'Choose parts' });
    expect(open.getAttribute('aria-haspopup')).toBe('dialog');
    expect(open.getAttribute('aria-describedby')).toBe('writer-read-parts-label');
    fireEvent.click(open);
    expect(open.getAttribute('aria-expanded')).toBe('true');
    const dialog = screen.getByRole('dialog', { name: 'Highlight parts' });
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /JOHN/ }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /Stage directions/ }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /MARA/ }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Change' }));

    const chips = within(screen.getByRole('list', { name: 'Highlighted parts' })).getAllByRole('button');
    expect(chips.map((chip) => chip.getAttribute('aria-label'))).toEqual([
      'Stop highlighting JOHN',
      'Stop highlighting Stage directions',
      'Stop highlighting MARA',
    ]);
    // Removing the first chip moves every later part one colour back.
    act(() => chips[0].focus());
    fireEvent.click(chips[0]);
    const swatches = Array.from(document.querySelectorAll('[data-part-swatch]')).map((s) => s.getAttribute('data-part-swatch'));
    expect(swatches).toEqual(['0', '1']);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Change' }));

    fireEvent.click(screen.getByRole('button', { name: /Download PDF/ }));
    expect(onDownload).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(screen.getByRole('button', { name: 'Choose parts' })).toBe(document.activeElement);
  });
});
