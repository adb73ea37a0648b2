import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SprintDisplayProps } from './appearanceTypes';
import { SprintClockContext } from './clock';
import { FuseBomb } from './fuse/FuseBomb';
import { PopcornPot } from './popcorn/PopcornPot';
import { TalentSet } from './talent/TalentSet';
import { manualClock, type ManualClock } from './testing/manualClock';
import { setReducedMotion } from './testing/environment';

const TOTAL = 900_000;

function idle(): SprintDisplayProps {
  return { phase: 'idle', fraction: 1, endAt: null, totalMs: TOTAL, remainingSeconds: 900 };
}

function runningAt(clock: ManualClock, remainingMs: number): SprintDisplayProps {
  return {
    phase: 'running',
    fraction: remainingMs / TOTAL,
    endAt: clock.now() + remainingMs,
    totalMs: TOTAL,
    remainingSeconds: Math.ceil(remainingMs / 1000),
  };
}

function mount(Display: (props: SprintDisplayProps) => JSX.Element, props: SprintDisplayProps, clock = manualClock()) {
  const view = render(
    <SprintClockContext.Provider value={clock}>
      <Display {...props} />
    </SprintClockContext.Provider>,
  );
  const update = (next: SprintDisplayProps) =>
    view.rerender(
      <SprintClockContext.Provider value={clock}>
        <Display {...next} />
      </SprintClockContext.Provider>,
    );
  const root = () => view.container.firstElementChild as HTMLElement;
  return { ...view, clock, update, root };
}

beforeEach(() => setReducedMotion(false));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('FuseBomb', () => {
  it('follows the end time on every animation frame', () => {
    const clock = manualClock();
    const { root } = mount(FuseBomb, runningAt(clock, TOTAL / 2), clock);
    expect(root().dataset.fuseRemaining).toBe('0.500');
    act(() => clock.jump(90_000));
    act(() => clock.frame());
    expect(root().dataset.fuseRemaining).toBe('0.400');
  });

  it.each([
    ['idle', 'idle'],
    ['paused', 'paused'],
    ['done', 'exploded'],
  ] as const)('in the %s phase it is %s and calm', (phase, state) => {
    const { root } = mount(FuseBomb, { ...idle(), phase, fraction: phase === 'done' ? 0 : 0.3, remainingSeconds: 5 });
    expect(root().dataset.state).toBe(state);
    expect(root().dataset.heat).toBe('calm');
  });

  it('wobbles faster as the last seconds run out', () => {
    const clock = manualClock();
    const { root, update } = mount(FuseBomb, runningAt(clock, 10_000), clock);
    expect(root().dataset.heat).toBe('critical');
    expect(root().style.getPropertyValue('--sprint-wobble')).toBe('0.64s');
    update(runningAt(clock, 2_000));
    expect(root().style.getPropertyValue('--sprint-wobble')).toBe('0.24s');
    update(runningAt(clock, 45_000));
    expect(root().dataset.heat).toBe('hot');
    expect(root().style.getPropertyValue('--sprint-wobble')).toBe('');
  });
});

describe('PopcornPot', () => {
  it.each([
    ['idle', 1, 0],
    ['running', 0.5, 8],
    ['paused', 0.25, 12],
    ['done', 0, 16],
  ] as const)('%s at fraction %d shows %i puffs', (phase, fraction, heap) => {
    const { root } = mount(PopcornPot, { ...idle(), phase, fraction });
    expect(root().dataset.heap).toBe(String(heap));
    expect(root().querySelectorAll('.sprint-popcorn__heap .sprint-popcorn__puff')).toHaveLength(heap);
  });

  it('keeps at most six kernels in the air and clears them when the sprint stops running', () => {
    const clock = manualClock();
    const { root, update } = mount(PopcornPot, runningAt(clock, 5_000), clock);
    let most = 0;
    for (let i = 0; i < 100; i += 1) {
      act(() => clock.advance(50));
      most = Math.max(most, Number(root().dataset.pops));
    }
    expect(most).toBeGreaterThan(0);
    expect(most).toBeLessThanOrEqual(6);
    update({ ...runningAt(clock, 5_000), phase: 'paused', endAt: null });
    expect(root().dataset.pops).toBe('0');
    expect(clock.pendingTimers()).toBe(0);
  });

  it('pops nothing when the writer prefers reduced motion', () => {
    setReducedMotion(true);
    const clock = manualClock();
    const { root } = mount(PopcornPot, runningAt(clock, 5_000), clock);
    act(() => clock.advance(3_000));
    expect(root().dataset.pops).toBe('0');
  });
});

describe('TalentSet', () => {
  it.each([
    [300_000, 'stroll'],
    [45_000, 'jog'],
    [8_000, 'run'],
  ])('with %i ms left the actors %s', (remaining, gait) => {
    const clock = manualClock();
    const { root } = mount(TalentSet, runningAt(clock, remaining), clock);
    expect(root().dataset.gait).toBe(gait);
  });

  it('stands still while paused, with the walk kept', () => {
    const { root } = mount(TalentSet, { ...idle(), phase: 'paused', fraction: 0.75 });
    expect(root().dataset.gait).toBe('still');
    expect(root().dataset.walked).toBe('0.250');
    expect(root().querySelector('.sprint-figure__phone-arm')).not.toBeNull();
  });

  it('calls for talent for 2,600 ms when a sprint starts from idle', () => {
    const clock = manualClock();
    const callout = () => document.querySelector('.sprint-talent-callout');
    const { update } = mount(TalentSet, idle(), clock);
    expect(callout()).toBeNull();
    update(runningAt(clock, TOTAL));
    expect(callout()?.textContent).toBe('Please send talent to set!');
    act(() => clock.advance(2_599));
    expect(callout()).not.toBeNull();
    act(() => clock.advance(1));
    expect(callout()).toBeNull();

    update({ ...idle(), phase: 'paused' });
    update(runningAt(clock, TOTAL / 2));
    expect(callout()).toBeNull();
  });

  it('drops the callout at once when the timer returns to idle', () => {
    const clock = manualClock();
    const { update } = mount(TalentSet, idle(), clock);
    update(runningAt(clock, TOTAL));
    update(idle());
    expect(document.querySelector('.sprint-talent-callout')).toBeNull();
    expect(clock.pendingTimers()).toBe(0);
  });
});
