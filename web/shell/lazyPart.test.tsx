import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Component, useState, type ComponentType, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dialogUse, lazyPart, partLoadFailure } from './lazyPart';

afterEach(cleanup);

interface DialogProps {
  open: boolean;
  onClose: () => void;
}

function Dialog({ open, onClose }: DialogProps) {
  return open ? (
    <p role="dialog">
      the dialog<button type="button" onClick={onClose}>done</button>
    </p>
  ) : (
    <p>closed</p>
  );
}

function Opener({ Part }: { Part: ComponentType<DialogProps> }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <Part open={open} onClose={() => setOpen(false)} />
    </>
  );
}

class Outer extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null };
  static getDerivedStateFromError(error: Error) {
    return { error: error.message };
  }
  render() {
    return this.state.error ?? this.props.children;
  }
}

describe('lazyPart', () => {
  it('loads a dialog the first time it opens and keeps it rendered once loaded', async () => {
    const load = vi.fn(async () => Dialog);
    const Part = lazyPart<DialogProps>(load, dialogUse('The test window'));
    render(<Opener Part={Part} />);
    expect(load).not.toHaveBeenCalled();
    expect(screen.queryByText('closed')).toBeNull();

    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByText('done'));
    expect(screen.getByText('closed')).toBeTruthy();
    fireEvent.click(screen.getByText('open'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('tells the writer a part that did not load, closes with it, and loads again the next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const load = vi
      .fn<() => Promise<typeof Dialog>>()
      .mockRejectedValueOnce(new TypeError('Importing a module script failed.'))
      .mockResolvedValue(Dialog);
    const Part = lazyPart<DialogProps>(load, dialogUse('The test window'));
    try {
      render(<Opener Part={Part} />);
      fireEvent.click(screen.getByText('open'));
      expect((await screen.findByRole('alert')).textContent).toBe(partLoadFailure('The test window'));
      expect(error).toHaveBeenCalledWith('page: The test window did not load', expect.any(TypeError));

      fireEvent.click(screen.getByRole('button', { name: 'Close' }));
      expect(screen.queryByRole('alert')).toBeNull();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(load).toHaveBeenCalledTimes(1);

      fireEvent.click(screen.getByText('open'));
      expect(await screen.findByText('the dialog')).toBeTruthy();
      expect(load).toHaveBeenCalledTimes(2);
    } finally {
      error.mockRestore();
    }
  });

  it('lets a fault inside the loaded part go on up, not as a load failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Broken(): ReactNode {
      throw new Error('broken inside');
    }
    const Part = lazyPart<DialogProps>(async () => Broken, dialogUse('The test window'));
    try {
      render(
        <Outer>
          <Part open onClose={() => undefined} />
        </Outer>,
      );
      expect(await screen.findByText('broken inside')).toBeTruthy();
      expect(screen.queryByRole('alert')).toBeNull();
    } finally {
      error.mockRestore();
    }
  });

  it('shows a part wanted at once in its kept place while it loads', async () => {
    let finish: (part: () => ReactNode) => void = () => undefined;
    const Part = lazyPart<object>(() => new Promise((resolve) => (finish = resolve)), {
      what: 'The timer',
      wanted: () => true,
      loading: () => <span>kept place</span>,
      failed: (message) => <span>{message}</span>,
    });
    render(<Part />);
    expect(await screen.findByText('kept place')).toBeTruthy();
    await act(async () => finish(() => <span>the timer</span>));
    expect(await screen.findByText('the timer')).toBeTruthy();
  });

  it('loads a part kept off the way to the first paint only after a frame, its place painted meanwhile', async () => {
    const load = vi.fn(async () => () => <span>the timer</span>);
    const Part = lazyPart<object>(load, {
      what: 'The timer',
      wanted: () => true,
      afterFirstPaint: true,
      loading: () => <span>kept place</span>,
      failed: (message) => <span>{message}</span>,
    });
    let frame: FrameRequestCallback = () => undefined;
    const ask = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      frame = callback;
      return 1;
    });
    try {
      render(<Part />);
      expect(load).not.toHaveBeenCalled();
      // Its place is in the first paint already.
      expect(screen.getByText('kept place')).toBeTruthy();
      await act(async () => frame(0));
      expect(await screen.findByText('the timer')).toBeTruthy();
      expect(load).toHaveBeenCalledTimes(1);
    } finally {
      ask.mockRestore();
    }
  });
});
