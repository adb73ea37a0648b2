import { cleanup, render } from '@testing-library/react';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SprintClockContext } from '../clock';
import { manualClock } from '../testing/manualClock';
import { ConfettiBurst } from './ConfettiBurst';
import { STANDARD_CONFETTI } from './confettiPresets';

function fakeContext() {
  const calls = { fillRect: 0, arc: 0, clearRect: 0 };
  const ctx = new Proxy(
    {},
    {
      get: (_target, name: string) => (name in calls ? () => (calls[name as keyof typeof calls] += 1) : () => {}),
      set: () => true,
    },
  );
  return { ctx: ctx as CanvasRenderingContext2D, calls };
}

function renderBurst(reducedMotion: boolean) {
  const clock = manualClock();
  const onDone = vi.fn();
  render(
    <SprintClockContext.Provider value={clock}>
      <ConfettiBurst origin={{ x: 200, y: 40 }} reducedMotion={reducedMotion} onDone={onDone} preset={STANDARD_CONFETTI} />
    </SprintClockContext.Provider>,
  );
  return { clock, onDone };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ConfettiBurst', () => {
  it('draws nothing and ends at once with reduced motion', () => {
    const { clock, onDone } = renderBurst(true);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(document.querySelector('canvas')).toBeNull();
    expect(clock.pendingTimers()).toBe(0);
  });

  it('ends after 2,200 ms even when nothing can be drawn', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { clock, onDone } = renderBurst(false);
    act(() => clock.advance(2199));
    expect(onDone).not.toHaveBeenCalled();
    act(() => clock.advance(1));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('draws frames on a canvas covering the window and stops drawing after 2.2 s', () => {
    const { ctx, calls } = fakeContext();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(ctx);
    const { clock } = renderBurst(false);
    const canvas = document.querySelector('canvas')!;
    expect(canvas.width).toBe(Math.round(window.innerWidth * Math.min(2, window.devicePixelRatio || 1)));
    for (let i = 0; i < 5; i += 1) {
      act(() => clock.advance(16));
      act(() => clock.frame());
    }
    expect(calls.fillRect + calls.arc).toBeGreaterThan(0);
    act(() => clock.jump(2300));
    act(() => clock.frame());
    expect(clock.pendingFrames()).toBe(0);
  });
});
