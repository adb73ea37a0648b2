import { Suspense, useEffect, useRef, type RefObject } from 'react';
import { SPRINT_APPEARANCES } from './appearances';
import { SprintClockContext, systemClock, type SprintClock } from './clock';
import { PauseIcon, PlayIcon, ResetIcon, SwitchIcon } from './SprintIcons';
import { MINUTE_MS, formatSprintTime, remainingSeconds, sprintFraction, sprintPhase } from './timerReducer';
import { useSprintTimer } from './useSprintTimer';
import { usePreferenceStore } from '../../shell/writerContext';
import './timerBox.css';
import './sprint.css';

export interface SprintTimerProps {
  className?: string;
  /** Where time comes from; the system clock unless a test drives it. */
  clock?: SprintClock;
}

function timeTone(running: boolean, critical: boolean): string {
  if (!running) return 'paused';
  return critical ? 'critical' : 'running';
}

/** The writing-sprint timer of the toolbar. */
export function SprintTimer({ className = '', clock = systemClock }: SprintTimerProps) {
  const preferences = usePreferenceStore();
  const rootRef = useRef<HTMLDivElement>(null);
  const displayRef = useRef<HTMLSpanElement>(null);
  const startRef = useRef<HTMLButtonElement>(null);
  const pauseRef = useRef<HTMLButtonElement>(null);
  // Start and Pause disable each other; keyboard focus follows to the one that can be pressed.
  const focusNext = useRef<HTMLButtonElement | null>(null);
  const timer = useSprintTimer(preferences, clock, { display: displayRef, root: rootRef });
  const { state } = timer;
  const appearance = SPRINT_APPEARANCES[state.style];

  useEffect(() => {
    const button = focusNext.current;
    focusNext.current = null;
    if (button && !button.disabled) button.focus();
  }, [state.running]);

  const pressed = (own: RefObject<HTMLButtonElement>, other: RefObject<HTMLButtonElement>, action: () => void) => () => {
    if (own.current && document.activeElement === own.current) focusNext.current = other.current;
    action();
  };

  const phase = sprintPhase(state);
  const seconds = remainingSeconds(state.remaining);
  const critical = state.running && (appearance.isCritical?.(seconds) ?? false);
  const { Display, Done } = appearance;
  const finale = state.finale;
  const Finale = finale ? SPRINT_APPEARANCES[finale.style].Finale : undefined;

  return (
    <SprintClockContext.Provider value={clock}>
      <div
        ref={rootRef}
        className={`sprint-timer${state.done ? ' sprint-timer--done' : ''} ${className}`.trim()}
        data-timer-style={state.style}
        data-phase={phase}
      >
        {phase === 'idle' && (
          <span className="sprint-timer__setup">
            <span className="sprint-timer__label">Sprint</span>
            <input
              className="sprint-timer__minutes"
              type="text"
              inputMode="numeric"
              pattern="[0-9]*"
              aria-label="Sprint duration in minutes"
              value={state.minutesText}
              onChange={(event) => timer.typeMinutes(event.target.value)}
              onBlur={timer.commitMinutes}
            />
            <span className="sprint-timer__unit">min</span>
          </span>
        )}
        {Display && (
          <span ref={displayRef} className="sprint-timer__display">
            <Suspense fallback={null}>
              <Display
                phase={phase}
                fraction={sprintFraction(state)}
                endAt={state.endAt}
                totalMs={state.minutes * MINUTE_MS}
                remainingSeconds={seconds}
              />
            </Suspense>
          </span>
        )}
        {state.started && !state.done && (
          <span className={`sprint-timer__time sprint-timer__time--${timeTone(state.running, critical)}`}>
            {formatSprintTime(seconds)}
          </span>
        )}
        {state.done && <Done />}
        <span className="sprint-timer__announcement" aria-live="polite">
          {state.done ? 'Sprint complete' : ''}
        </span>
        {!state.done && (
          <span className="sprint-timer__controls">
            <button
              ref={startRef}
              type="button"
              className="sprint-timer__button"
              aria-label="Start sprint"
              title="Start sprint"
              disabled={state.running}
              onClick={pressed(startRef, pauseRef, timer.start)}
            >
              <PlayIcon />
            </button>
            <button
              ref={pauseRef}
              type="button"
              className="sprint-timer__button"
              aria-label="Pause sprint"
              title="Pause sprint"
              disabled={!state.running}
              onClick={pressed(pauseRef, startRef, timer.pause)}
            >
              <PauseIcon />
            </button>
            <button
              type="button"
              className="sprint-timer__button"
              aria-label="Reset sprint"
              title="Reset sprint"
              onClick={timer.reset}
            >
              <ResetIcon />
            </button>
            <span className="sprint-timer__divider" aria-hidden="true" />
            <button
              type="button"
              className="sprint-timer__button"
              aria-label="Switch timer appearance"
              title="Switch timer appearance"
              onClick={timer.switchStyle}
            >
              <SwitchIcon />
            </button>
          </span>
        )}
      </div>
      {finale && Finale && (
        <Suspense fallback={null}>
          <Finale
            key={finale.id}
            origin={finale.origin}
            reducedMotion={finale.reducedMotion}
            onDone={() => timer.finaleDone(finale.id)}
          />
        </Suspense>
      )}
    </SprintClockContext.Provider>
  );
}
