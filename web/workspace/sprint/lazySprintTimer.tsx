// The sprint timer and its celebrations, loaded once the window has painted: its place is kept meanwhile.
import { lazyPart } from '../../shell/lazyPart';
import type { SprintTimerProps } from './SprintTimer';
import './timerBox.css';

export const LazySprintTimer = lazyPart<SprintTimerProps>(
  () => import('./SprintTimer').then((part) => part.SprintTimer),
  {
    what: 'The sprint timer',
    wanted: () => true,
    afterFirstPaint: true,
    loading: ({ className = '' }) => <div className={`sprint-timer-place ${className}`.trim()} aria-hidden="true" />,
    failed: (message, { className = '' }, forget) => (
      <div className={className} role="alert">
        {message}{' '}
        <button type="button" onClick={forget}>
          Try again
        </button>
      </div>
    ),
  },
);
