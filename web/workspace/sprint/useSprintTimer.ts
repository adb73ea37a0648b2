import { useCallback, useEffect, useReducer, useRef, type RefObject } from 'react';
import type { PreferenceStore } from '../../shell/preferences';
import { DEFAULT_FINALE_ORIGIN, SPRINT_APPEARANCES } from './appearances';
import type { SprintClock, TimerHandle } from './clock';
import { finaleOriginPoint } from './finaleOrigin';
import { pageHidden, prefersReducedMotion } from './pageEnvironment';
import { SPRINT_STYLE_KEY, nextSprintStyle, readSprintStyle } from './styles';
import { TICK_MS, initialSprintState, sprintReducer, type SprintTimerState } from './timerReducer';

export interface SprintTimerControls {
  state: SprintTimerState;
  typeMinutes(text: string): void;
  commitMinutes(): void;
  start(): void;
  pause(): void;
  reset(): void;
  switchStyle(): void;
  finaleDone(id: number): void;
}

/** The elements a finale can start from: the style's drawing, or the whole timer when it has none. */
export interface FinaleAnchors {
  display: RefObject<Element | null>;
  root: RefObject<Element | null>;
}

/** The timer's state machine with its timers and page events around it. */
export function useSprintTimer(
  preferences: PreferenceStore,
  clock: SprintClock,
  anchors: FinaleAnchors,
): SprintTimerControls {
  const [state, dispatch] = useReducer(sprintReducer, undefined, initialSprintState);
  const celebration = useRef<TimerHandle | null>(null);

  const cancelCelebration = useCallback(() => {
    if (celebration.current !== null) clock.clearTimeout(celebration.current);
    celebration.current = null;
  }, [clock]);

  useEffect(() => {
    dispatch({ type: 'styleChosen', style: readSprintStyle(preferences.read(SPRINT_STYLE_KEY)) });
  }, [preferences]);

  useEffect(() => {
    if (!state.running) return;
    const tick = clock.setInterval(() => dispatch({ type: 'tick', now: clock.now() }), TICK_MS);
    return () => clock.clearInterval(tick);
  }, [state.running, clock]);

  // Each completion starts its celebration and launches its finale once.
  useEffect(() => {
    if (state.completions === 0) return;
    const appearance = SPRINT_APPEARANCES[state.style];
    cancelCelebration();
    celebration.current = clock.setTimeout(() => {
      celebration.current = null;
      dispatch({ type: 'celebrationOver' });
    }, appearance.celebrationMs);
    if (!appearance.Finale) return;
    const anchor = appearance.Display ? anchors.display.current : anchors.root.current;
    const box = anchor?.getBoundingClientRect() ?? null;
    const origin = finaleOriginPoint(box, appearance.finaleOrigin ?? DEFAULT_FINALE_ORIGIN, window.innerWidth);
    dispatch({
      type: 'finaleLaunched',
      finale: { id: state.completions, style: state.style, origin, reducedMotion: prefersReducedMotion() },
      pageHidden: pageHidden(),
    });
    // Only a new completion launches anything.
  }, [state.completions]);

  useEffect(() => {
    const shown = () => {
      if (!pageHidden()) dispatch({ type: 'pageVisible' });
    };
    document.addEventListener('visibilitychange', shown);
    return () => document.removeEventListener('visibilitychange', shown);
  }, []);

  useEffect(() => cancelCelebration, [cancelCelebration]);

  return {
    state,
    typeMinutes: (text) => dispatch({ type: 'minutesTyped', text }),
    commitMinutes: () => dispatch({ type: 'minutesCommitted' }),
    start: () => dispatch({ type: 'start', now: clock.now() }),
    pause: () => dispatch({ type: 'pause', now: clock.now() }),
    reset: () => {
      cancelCelebration();
      dispatch({ type: 'reset' });
    },
    switchStyle: () => {
      const style = nextSprintStyle(state.style);
      dispatch({ type: 'styleChosen', style });
      preferences.write(SPRINT_STYLE_KEY, style);
    },
    finaleDone: (id) => dispatch({ type: 'finaleDone', id }),
  };
}
