import { describe, expect, it } from 'vitest';
import {
  MINUTE_MS,
  formatSprintTime,
  initialSprintState,
  minutesDigits,
  parseMinutesText,
  remainingSeconds,
  sprintFraction,
  sprintPhase,
  sprintReducer,
  type SprintAction,
  type SprintFinale,
  type SprintTimerState,
} from './timerReducer';

const T0 = 1_000_000;

function run(actions: SprintAction[], from: SprintTimerState = initialSprintState()): SprintTimerState {
  return actions.reduce(sprintReducer, from);
}

describe('sprint timing', () => {
  it('completes on the first tick after the end time, however few ticks ran', () => {
    const started = run([{ type: 'start', now: T0 }]);
    expect(started.endAt).toBe(T0 + 15 * MINUTE_MS);

    const almost = sprintReducer(started, { type: 'tick', now: T0 + 15 * MINUTE_MS - 1 });
    expect(sprintPhase(almost)).toBe('running');
    expect(almost.remaining).toBe(1);

    const over = sprintReducer(started, { type: 'tick', now: T0 + 15 * MINUTE_MS + 250 });
    expect(sprintPhase(over)).toBe('done');
    expect(over).toMatchObject({ remaining: 0, endAt: null, running: false, done: true, completions: 1 });
  });

  it('pausing at 02:10 and starting again continues from 02:10 with a new end time', () => {
    const pausedAt = T0 + 15 * MINUTE_MS - 130_000;
    const paused = run([
      { type: 'start', now: T0 },
      { type: 'tick', now: pausedAt - 100 },
      { type: 'pause', now: pausedAt },
    ]);
    expect(sprintPhase(paused)).toBe('paused');
    expect(formatSprintTime(remainingSeconds(paused.remaining))).toBe('02:10');
    expect(paused.endAt).toBeNull();

    const later = pausedAt + 10 * MINUTE_MS;
    const resumed = sprintReducer(paused, { type: 'start', now: later });
    expect(resumed.endAt).toBe(later + 130_000);
    expect(formatSprintTime(remainingSeconds(resumed.remaining))).toBe('02:10');
    expect(sprintReducer(resumed, { type: 'tick', now: later + 130_000 }).done).toBe(true);
  });

  it('pausing once the end time has passed completes the sprint instead', () => {
    const state = run([
      { type: 'start', now: T0 },
      { type: 'pause', now: T0 + 15 * MINUTE_MS },
    ]);
    expect(sprintPhase(state)).toBe('done');
    expect(state.completions).toBe(1);
  });

  it('ignores ticks and pauses while not running', () => {
    const idle = initialSprintState();
    expect(sprintReducer(idle, { type: 'tick', now: T0 })).toBe(idle);
    expect(sprintReducer(idle, { type: 'pause', now: T0 })).toBe(idle);
  });

  it('starts a full sprint again when nothing is left', () => {
    const drained = { ...initialSprintState(), minutes: 2, remaining: 0 };
    expect(sprintReducer(drained, { type: 'start', now: T0 })).toMatchObject({ remaining: 2 * MINUTE_MS, endAt: T0 + 2 * MINUTE_MS });
  });

  it('returns to idle with the full length after reset and after the celebration', () => {
    const done = run([{ type: 'start', now: T0 }, { type: 'tick', now: T0 + 16 * MINUTE_MS }]);
    const over = sprintReducer(done, { type: 'celebrationOver' });
    expect(sprintPhase(over)).toBe('idle');
    expect(over.remaining).toBe(15 * MINUTE_MS);

    const reset = run([{ type: 'start', now: T0 }, { type: 'tick', now: T0 + 60_000 }, { type: 'reset' }]);
    expect(sprintPhase(reset)).toBe('idle');
    expect(reset).toMatchObject({ remaining: 15 * MINUTE_MS, endAt: null });
  });

  it('reports the share left only while a sprint is under way', () => {
    const state = run([{ type: 'start', now: T0 }, { type: 'tick', now: T0 + 5 * MINUTE_MS }]);
    expect(sprintFraction(state)).toBeCloseTo(2 / 3);
    expect(sprintFraction(initialSprintState())).toBe(1);
  });
});

describe('minutes field', () => {
  it.each([
    ['', 1],
    ['0', 1],
    ['1', 1],
    ['45', 45],
    ['180', 180],
    ['181', 180],
    ['500', 180],
    ['007', 7],
  ])('reads %j as %i minutes', (text, minutes) => {
    const state = run([{ type: 'minutesTyped', text }, { type: 'minutesCommitted' }]);
    expect(state.minutes).toBe(minutes);
    expect(state.minutesText).toBe(String(minutes));
    expect(state.remaining).toBe(minutes * MINUTE_MS);
  });

  it('drops everything but digits as they are typed', () => {
    expect(minutesDigits('2a5 min')).toBe('25');
    expect(minutesDigits('-3.5')).toBe('35');
    expect(run([{ type: 'minutesTyped', text: 'abc' }]).minutesText).toBe('');
  });

  it('leaves an unparseable text at the lowest length', () => {
    expect(parseMinutesText('')).toBe(1);
  });
});

describe('finale', () => {
  const finale = (id: number): SprintFinale => ({ id, style: 'fuse', origin: { x: 1, y: 2 }, reducedMotion: false });

  it('waits while the page is hidden and shows once it is visible', () => {
    const waiting = sprintReducer(initialSprintState(), { type: 'finaleLaunched', finale: finale(1), pageHidden: true });
    expect(waiting.finale).toBeNull();
    const shown = sprintReducer(waiting, { type: 'pageVisible' });
    expect(shown.finale?.id).toBe(1);
    expect(shown.pendingFinale).toBeNull();
  });

  it('is removed only by its own end', () => {
    const showing = sprintReducer(initialSprintState(), { type: 'finaleLaunched', finale: finale(2), pageHidden: false });
    expect(sprintReducer(showing, { type: 'finaleDone', id: 1 }).finale?.id).toBe(2);
    expect(sprintReducer(showing, { type: 'finaleDone', id: 2 }).finale).toBeNull();
  });
});

describe('formatSprintTime', () => {
  it.each([
    [0, '00:00'],
    [9, '00:09'],
    [130, '02:10'],
    [900, '15:00'],
    [10_800, '180:00'],
  ])('shows %i seconds as %s', (seconds, text) => {
    expect(formatSprintTime(seconds)).toBe(text);
  });

  it('rounds the milliseconds left up to whole seconds', () => {
    expect(remainingSeconds(129_001)).toBe(130);
    expect(remainingSeconds(130_000)).toBe(130);
  });
});
