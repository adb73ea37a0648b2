import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SprintTimer } from './SprintTimer';
import { SPRINT_STYLE_KEY, type SprintStyleId } from './styles';
import { WriterContext } from '../../shell/writerContext';
import type { PreferenceStore } from '../../shell/preferences';
import { manualClock, type ManualClock } from './testing/manualClock';
import { setPageVisibility, setReducedMotion, withoutCanvas } from './testing/environment';

const FIFTEEN_MINUTES = 15 * 60_000;

function renderTimer(stored: string | null = null) {
  const values = new Map<string, string>();
  if (stored !== null) values.set(SPRINT_STYLE_KEY, stored);
  const store: PreferenceStore = {
    read: vi.fn((key: string) => values.get(key) ?? null),
    write: vi.fn((key: string, text: string) => void values.set(key, text)),
  };
  const clock = manualClock();
  const context = { preferences: store };
  const view = render(
    <WriterContext.Provider value={context}>
      <SprintTimer clock={clock} className="toolbar-end" />
    </WriterContext.Provider>,
  );
  const root = () => view.container.querySelector<HTMLElement>('.sprint-timer')!;
  return { ...view, clock, store, root };
}

function advance(clock: ManualClock, ms: number) {
  act(() => clock.advance(ms));
}

function startAndFinish(clock: ManualClock) {
  fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
  act(() => clock.jump(FIFTEEN_MINUTES));
  advance(clock, 250);
}

const announcement = () => document.querySelector('.sprint-timer__announcement')?.textContent;

beforeEach(() => {
  setReducedMotion(false);
  setPageVisibility('visible');
  withoutCanvas();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('SprintTimer style', () => {
  it.each([
    [null, 'classic'],
    ['bogus', 'classic'],
    ['FUSE', 'classic'],
    ['', 'classic'],
    ['popcorn', 'popcorn'],
    ['talent', 'talent'],
  ])('stored %j shows the %s style', (stored, style) => {
    const { root } = renderTimer(stored);
    expect(root().dataset.timerStyle).toBe(style);
  });

  it('cycles through the styles and remembers each choice', () => {
    const { root, store } = renderTimer('popcorn');
    const seen: string[] = [];
    for (let i = 0; i < 3; i += 1) {
      fireEvent.click(screen.getByRole('button', { name: 'Switch timer appearance' }));
      seen.push(root().dataset.timerStyle!);
    }
    expect(seen).toEqual(['talent', 'classic', 'fuse']);
    expect(store.write).toHaveBeenLastCalledWith(SPRINT_STYLE_KEY, 'fuse');
  });

  it('keeps working when the preference storage fails', () => {
    const store: PreferenceStore = {
      read: () => {
        throw new Error('storage disabled');
      },
      write: () => {
        throw new Error('storage disabled');
      },
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { container } = render(
      <WriterContext.Provider value={{ preferences: store }}>
        <SprintTimer clock={manualClock()} />
      </WriterContext.Provider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Switch timer appearance' }));
    expect(container.querySelector('.sprint-timer')?.getAttribute('data-timer-style')).toBe('fuse');
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe('SprintTimer minutes field', () => {
  const field = () => screen.getByRole('textbox', { name: 'Sprint duration in minutes' });

  it.each([
    ['', '1'],
    ['0', '1'],
    ['500', '180'],
    ['4x5', '45'],
  ])('typing %j and leaving the field shows %s', (typed, shown) => {
    renderTimer();
    fireEvent.change(field(), { target: { value: typed } });
    fireEvent.blur(field());
    expect(field()).toHaveProperty('value', shown);
  });

  it('lets no letter into the field', () => {
    renderTimer();
    fireEvent.change(field(), { target: { value: 'ab2c' } });
    expect(field()).toHaveProperty('value', '2');
  });

  it('runs a sprint of the length typed, and hides the field while it is under way', () => {
    const { clock, root } = renderTimer();
    fireEvent.change(field(), { target: { value: '2' } });
    fireEvent.blur(field());
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(root().textContent).toContain('02:00');
    advance(clock, 10_000);
    expect(root().textContent).toContain('01:50');
    fireEvent.click(screen.getByRole('button', { name: 'Reset sprint' }));
    expect(field()).toHaveProperty('value', '2');
  });
});

describe('SprintTimer running', () => {
  it('completes on one tick once the end time has passed', () => {
    const { clock, root } = renderTimer();
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    act(() => clock.jump(FIFTEEN_MINUTES));
    expect(announcement()).toBe('');
    advance(clock, 250);
    expect(announcement()).toBe('Sprint complete');
    expect(root().dataset.phase).toBe('done');
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(root().textContent).toContain('Done!');
  });

  it('pauses at 02:10 and resumes from 02:10', () => {
    const { clock, root } = renderTimer();
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    advance(clock, FIFTEEN_MINUTES - 130_000);
    fireEvent.click(screen.getByRole('button', { name: 'Pause sprint' }));
    expect(root().querySelector('.sprint-timer__time--paused')?.textContent).toBe('02:10');
    act(() => clock.jump(5 * 60_000));
    advance(clock, 1000);
    expect(root().textContent).toContain('02:10');
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    expect(root().querySelector('.sprint-timer__time--running')?.textContent).toBe('02:10');
    advance(clock, 130_000);
    expect(announcement()).toBe('Sprint complete');
  });

  it('moves keyboard focus between Start and Pause as each disables the other', () => {
    renderTimer();
    const start = screen.getByRole('button', { name: 'Start sprint' });
    const pause = screen.getByRole('button', { name: 'Pause sprint' });
    start.focus();
    fireEvent.click(start);
    expect(document.activeElement).toBe(pause);
    fireEvent.click(pause);
    expect(document.activeElement).toBe(start);
  });

  it('completes when paused after the end time, even if no tick ran', () => {
    const { clock } = renderTimer();
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    act(() => clock.jump(FIFTEEN_MINUTES + 5_000));
    fireEvent.click(screen.getByRole('button', { name: 'Pause sprint' }));
    expect(announcement()).toBe('Sprint complete');
  });

  it.each([
    ['fuse', 'critical'],
    ['classic', 'running'],
  ])('shows the last ten seconds of the %s style as %s', (style, tone) => {
    const { clock, root } = renderTimer(style);
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    advance(clock, FIFTEEN_MINUTES - 10_000);
    expect(root().querySelector(`.sprint-timer__time--${tone}`)?.textContent).toBe('00:10');
  });
});

describe('SprintTimer celebration', () => {
  it.each([
    ['classic', 4000],
    ['fuse', 4000],
    ['popcorn', 4000],
    ['talent', 9000],
  ] as [SprintStyleId, number][])('the %s celebration lasts %i ms', (style, ms) => {
    const { clock, root } = renderTimer(style);
    startAndFinish(clock);
    advance(clock, ms - 1);
    expect(root().dataset.phase).toBe('done');
    advance(clock, 1);
    expect(root().dataset.phase).toBe('idle');
    expect(announcement()).toBe('');
    expect(screen.getByRole('textbox', { name: 'Sprint duration in minutes' })).toHaveProperty('value', '15');
    expect(root().classList.contains('toolbar-end')).toBe(true);
  });

  it('leaves no timer running after unmounting mid-celebration', () => {
    const error = vi.spyOn(console, 'error');
    const { clock, unmount } = renderTimer('talent');
    startAndFinish(clock);
    expect(clock.pendingTimers()).toBeGreaterThan(0);
    unmount();
    expect(clock.pendingTimers()).toBe(0);
    expect(clock.pendingFrames()).toBe(0);
    advance(clock, 10_000);
    expect(error).not.toHaveBeenCalled();
  });

  it('leaves no timer running after a reset', () => {
    const { clock } = renderTimer('classic');
    fireEvent.click(screen.getByRole('button', { name: 'Start sprint' }));
    expect(clock.pendingTimers()).toBe(1);
    fireEvent.click(screen.getByRole('button', { name: 'Reset sprint' }));
    expect(clock.pendingTimers()).toBe(0);
  });
});

describe('SprintTimer finale', () => {
  const confetti = () => document.querySelector('.sprint-celebration-overlay canvas');

  it('launches confetti over the window and removes it when it ends', async () => {
    const { clock } = renderTimer('fuse');
    startAndFinish(clock);
    // The finale's drawings come from their own chunk the first time.
    await waitFor(() => expect(confetti()).not.toBeNull());
    const overlay = document.querySelector('.sprint-celebration-overlay');
    expect(overlay?.parentElement).toBe(document.body);
    expect(overlay?.getAttribute('aria-hidden')).toBe('true');
    expect(confetti()).not.toBeNull();
    // The burst sets its end in an effect, which a busy machine can run a task after its canvas appears.
    await waitFor(() => expect(clock.pendingTimers(2200)).toBe(1));
    advance(clock, 2200);
    expect(confetti()).toBeNull();
  });

  it('holds a finale that came due while the page was hidden until it is shown', async () => {
    const { clock } = renderTimer('popcorn');
    setPageVisibility('hidden');
    startAndFinish(clock);
    expect(confetti()).toBeNull();
    advance(clock, 5000);
    // Once the finale's chunk is here, a finale that was wanted would be drawn.
    await act(async () => {
      await import('./confetti/ConfettiBurst');
    });
    expect(confetti()).toBeNull();
    act(() => setPageVisibility('visible', true));
    await waitFor(() => expect(confetti()).not.toBeNull());
  });

  it('ends the confetti at once with reduced motion', () => {
    setReducedMotion(true);
    const { clock } = renderTimer('fuse');
    startAndFinish(clock);
    expect(confetti()).toBeNull();
    expect(document.querySelector('.sprint-celebration-overlay')).toBeNull();
    expect(announcement()).toBe('Sprint complete');
  });

  it('has no finale for the classic style', () => {
    const { clock } = renderTimer('classic');
    startAndFinish(clock);
    expect(document.querySelector('.sprint-celebration-overlay')).toBeNull();
  });
});
