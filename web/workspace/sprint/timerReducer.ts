import { DEFAULT_SPRINT_STYLE, type SprintStyleId } from './styles';

export const MINUTE_MS = 60_000;
export const DEFAULT_SPRINT_MINUTES = 15;
export const MIN_SPRINT_MINUTES = 1;
export const MAX_SPRINT_MINUTES = 180;
export const TICK_MS = 250;

export type SprintPhase = 'idle' | 'running' | 'paused' | 'done';

export interface SprintTimerState {
  style: SprintStyleId;
  minutes: number;
  minutesText: string;
  /** Milliseconds left; minutes × 60,000 while idle. */
  remaining: number;
  /** Wall-clock end of a running sprint. */
  endAt: number | null;
  running: boolean;
  /** The celebration is showing. */
  done: boolean;
  /** A sprint is under way, running or paused. */
  started: boolean;
  /** Counts completed sprints, so effects can react to each completion once. */
  completions: number;
  /** The finale drawn over the window. */
  finale: SprintFinale | null;
  /** A finale that came due while the page was hidden. */
  pendingFinale: SprintFinale | null;
}

export interface SprintFinale {
  /** The completion it celebrates; a finale's end only removes that same finale. */
  id: number;
  style: SprintStyleId;
  /** Window coordinates it starts from. */
  origin: { x: number; y: number };
  reducedMotion: boolean;
}

export type SprintAction =
  | { type: 'styleChosen'; style: SprintStyleId }
  | { type: 'minutesTyped'; text: string }
  | { type: 'minutesCommitted' }
  | { type: 'start'; now: number }
  | { type: 'tick'; now: number }
  | { type: 'pause'; now: number }
  | { type: 'reset' }
  | { type: 'celebrationOver' }
  | { type: 'finaleLaunched'; finale: SprintFinale; pageHidden: boolean }
  | { type: 'pageVisible' }
  | { type: 'finaleDone'; id: number };

export function initialSprintState(): SprintTimerState {
  return {
    style: DEFAULT_SPRINT_STYLE,
    minutes: DEFAULT_SPRINT_MINUTES,
    minutesText: String(DEFAULT_SPRINT_MINUTES),
    remaining: DEFAULT_SPRINT_MINUTES * MINUTE_MS,
    endAt: null,
    running: false,
    done: false,
    started: false,
    completions: 0,
    finale: null,
    pendingFinale: null,
  };
}

/** Keeps only the digits of what was typed. */
export function minutesDigits(text: string): string {
  return text.replace(/[^0-9]/g, '');
}

/** The minutes a field's text stands for, kept within 1 to 180. */
export function parseMinutesText(text: string): number {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value) || value < MIN_SPRINT_MINUTES) return MIN_SPRINT_MINUTES;
  return Math.min(value, MAX_SPRINT_MINUTES);
}

function complete(state: SprintTimerState): SprintTimerState {
  return {
    ...state,
    remaining: 0,
    endAt: null,
    running: false,
    done: true,
    completions: state.completions + 1,
  };
}

function idleRemaining(state: SprintTimerState): number {
  return state.minutes * MINUTE_MS;
}

export function sprintReducer(state: SprintTimerState, action: SprintAction): SprintTimerState {
  switch (action.type) {
    case 'styleChosen':
      return state.style === action.style ? state : { ...state, style: action.style };
    case 'minutesTyped':
      return { ...state, minutesText: minutesDigits(action.text) };
    case 'minutesCommitted': {
      const minutes = parseMinutesText(state.minutesText);
      const next = { ...state, minutes, minutesText: String(minutes) };
      if (!state.running && minutes !== state.minutes) next.remaining = minutes * MINUTE_MS;
      return next;
    }
    case 'start': {
      if (state.running) return state;
      const duration =
        state.remaining > 0 ? state.remaining : Math.max(MIN_SPRINT_MINUTES, state.minutes) * MINUTE_MS;
      return {
        ...state,
        remaining: duration,
        endAt: action.now + duration,
        done: false,
        started: true,
        running: true,
      };
    }
    case 'tick': {
      if (!state.running || state.endAt === null) return state;
      const left = state.endAt - action.now;
      return left <= 0 ? complete(state) : { ...state, remaining: left };
    }
    case 'pause': {
      if (!state.running) return state;
      const left = state.endAt === null ? state.remaining : state.endAt - action.now;
      if (state.endAt !== null && left <= 0) return complete(state);
      return { ...state, remaining: left, endAt: null, running: false };
    }
    case 'reset':
      return { ...state, running: false, done: false, started: false, endAt: null, remaining: idleRemaining(state) };
    case 'celebrationOver':
      if (!state.done) return state;
      return { ...state, done: false, started: false, remaining: idleRemaining(state) };
    case 'finaleLaunched':
      return action.pageHidden
        ? { ...state, pendingFinale: action.finale }
        : { ...state, finale: action.finale, pendingFinale: null };
    case 'pageVisible':
      return state.pendingFinale ? { ...state, finale: state.pendingFinale, pendingFinale: null } : state;
    case 'finaleDone':
      return state.finale?.id === action.id ? { ...state, finale: null } : state;
  }
}

export function sprintPhase(state: Pick<SprintTimerState, 'done' | 'running' | 'started'>): SprintPhase {
  if (state.done) return 'done';
  if (state.running) return 'running';
  if (state.started) return 'paused';
  return 'idle';
}

export function remainingSeconds(remainingMs: number): number {
  return Math.ceil(remainingMs / 1000);
}

/** How much of the sprint is left, 1 when no sprint is under way. */
export function sprintFraction(state: Pick<SprintTimerState, 'started' | 'remaining' | 'minutes'>): number {
  const total = state.minutes * MINUTE_MS;
  if (!state.started || total <= 0) return 1;
  return state.remaining / total;
}

/** Two-digit minutes (more digits past 99), a colon, two-digit seconds. */
export function formatSprintTime(seconds: number): string {
  const whole = Math.max(0, seconds);
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return `${String(minutes).padStart(2, '0')}:${String(rest).padStart(2, '0')}`;
}
