// A page for looking at the timer in a real browser; never part of the built program.
import { createRoot } from 'react-dom/client';
import { SprintTimer } from '../SprintTimer';
import { systemClock, type SprintClock } from '../clock';
import { WriterContext } from '../../../shell/writerContext';
import type { PreferenceStore } from '../../../shell/preferences';
import { SPRINT_STYLES, isSprintStyle } from '../styles';

let offset = 0;

/** Real timers and frames, with a wall clock that can be moved forward. */
const skippingClock: SprintClock = { ...systemClock, now: () => Date.now() + offset };

declare global {
  interface Window {
    sprintHarness: { skip(ms: number): void };
  }
}

window.sprintHarness = {
  skip(ms) {
    offset += ms;
  },
};

function memoryStore(style: string): PreferenceStore {
  const values = new Map<string, string>([['quorvallen:writer:sprint-style', style]]);
  return { read: (key) => values.get(key) ?? null, write: (key, text) => void values.set(key, text) };
}

const requested = new URLSearchParams(window.location.search).get('styles');
const styles = requested ? requested.split(',').filter(isSprintStyle) : [...SPRINT_STYLES];
const contexts = new Map(styles.map((style) => [style, { preferences: memoryStore(style) }]));

function Harness() {
  return (
    <>
      {styles.map((style) => (
        <WriterContext.Provider key={style} value={contexts.get(style) ?? {}}>
          <div className="harness-toolbar" data-harness-style={style}>
            <span className="harness-toolbar__name">{style}</span>
            <SprintTimer clock={skippingClock} />
          </div>
        </WriterContext.Provider>
      ))}
      <div className="harness-stage" />
    </>
  );
}

const container = document.getElementById('root');
if (container) createRoot(container).render(<Harness />);
