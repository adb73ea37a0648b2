import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ModalDialog } from './ModalDialog';

afterEach(cleanup);

/** Two dialogs, the second added to the document after the first; each keeps a typed note. */
function Stacked({ onCloseLower, onCloseUpper }: { onCloseLower: () => void; onCloseUpper: () => void }) {
  const [lowerOpen, setLowerOpen] = useState(true);
  const [upperOpen, setUpperOpen] = useState(true);
  const [note, setNote] = useState('');
  return (
    <>
      <button type="button">Behind</button>
      <ModalDialog
        open={lowerOpen}
        title="Lower"
        titleId="lower-title"
        onClose={() => {
          onCloseLower();
          setLowerOpen(false);
        }}
      >
        <input aria-label="Note" value={note} onChange={(event) => setNote(event.target.value)} />
      </ModalDialog>
      <ModalDialog
        open={upperOpen}
        title="Upper"
        subtitle="On top"
        titleId="upper-title"
        closeLabel="Close"
        footer={<a href="#more">More</a>}
        onClose={() => {
          onCloseUpper();
          setUpperOpen(false);
        }}
      >
        <button type="button">First</button>
        <button type="button" disabled>
          Off
        </button>
        <button type="button" hidden>
          Hidden
        </button>
      </ModalDialog>
    </>
  );
}

describe('ModalDialog', () => {
  it('draws nothing while closed and a labelled modal panel while open', () => {
    const { container, rerender } = render(<ModalDialog open={false} title="Help" onClose={vi.fn()} />);
    expect(container.innerHTML).toBe('');
    rerender(<ModalDialog open title="Help" subtitle="Short" onClose={vi.fn()} />);
    const panel = screen.getByRole('dialog');
    expect(panel.getAttribute('aria-modal')).toBe('true');
    expect(panel.getAttribute('aria-labelledby')).toBe('help-modal-title');
    expect(document.getElementById('help-modal-title')?.textContent).toBe('Help');
    expect(screen.getByText('Short')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Close help' })).toBeTruthy();
  });

  it('with two stacked, Escape closes only the top one and the one under keeps its state', () => {
    const onCloseLower = vi.fn();
    const onCloseUpper = vi.fn();
    render(<Stacked onCloseLower={onCloseLower} onCloseUpper={onCloseUpper} />);
    fireEvent.change(screen.getByLabelText('Note'), { target: { value: 'keep me' } });

    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onCloseUpper).toHaveBeenCalledTimes(1);
    expect(onCloseLower).not.toHaveBeenCalled();
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect((screen.getByLabelText('Note') as HTMLInputElement).value).toBe('keep me');

    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onCloseLower).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps Tab inside the top panel, wrapping both ways, skipping disabled and hidden controls', () => {
    render(<Stacked onCloseLower={vi.fn()} onCloseUpper={vi.fn()} />);
    const upper = screen.getAllByRole('dialog')[1];
    const close = screen.getByRole('button', { name: 'Close' });
    const first = screen.getByRole('button', { name: 'First' });
    const more = screen.getByRole('link', { name: 'More' });

    act(() => screen.getByRole('button', { name: 'Behind', hidden: true }).focus());
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(more);
    // Tab on the last goes round to the first.
    const tab = fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(tab).toBe(false);
    expect(document.activeElement).toBe(close);
    // In the middle the browser moves the focus itself.
    act(() => first.focus());
    expect(fireEvent.keyDown(first, { key: 'Tab' })).toBe(true);
    expect(upper.contains(document.activeElement)).toBe(true);
  });

  it('swallows Tab when the panel holds no enabled control', () => {
    function Bare() {
      return (
        <ModalDialog open title="Bare" onClose={vi.fn()} closeLabel="Close help">
          <p>Nothing to press</p>
        </ModalDialog>
      );
    }
    render(<Bare />);
    const close = screen.getByRole('button', { name: 'Close help' });
    close.setAttribute('disabled', '');
    expect(fireEvent.keyDown(document.body, { key: 'Tab' })).toBe(false);
  });

  it('closes on a click on the backdrop itself, not on one inside the panel or one dragged out of it', () => {
    const onClose = vi.fn();
    render(
      <ModalDialog open title="Help" onClose={onClose}>
        <p>Body text</p>
      </ModalDialog>,
    );
    const panel = screen.getByRole('dialog');
    const backdrop = panel.parentElement!;
    fireEvent.mouseDown(screen.getByText('Body text'));
    fireEvent.click(screen.getByText('Body text'));
    expect(onClose).not.toHaveBeenCalled();
    // A selection that began in the panel and ended on the backdrop.
    fireEvent.mouseDown(screen.getByText('Body text'));
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close help' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('does not move the focus on opening and stops listening once closed', () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <>
        <button type="button">Opener</button>
        <ModalDialog open={false} title="Help" onClose={onClose} />
      </>,
    );
    act(() => screen.getByRole('button', { name: 'Opener' }).focus());
    rerender(
      <>
        <button type="button">Opener</button>
        <ModalDialog open title="Help" onClose={onClose} />
      </>,
    );
    expect(document.activeElement?.textContent).toBe('Opener');
    rerender(
      <>
        <button type="button">Opener</button>
        <ModalDialog open={false} title="Help" onClose={onClose} />
      </>,
    );
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });
});
