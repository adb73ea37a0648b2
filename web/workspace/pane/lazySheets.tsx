// The read view and the Cast and Locations sheets come from chunks of their own, loaded the first
// time the writer turns to them: a writer at rest in the editor keeps none of their code. Until a
// chunk is here its layer says it is on its way; once loaded a part stays, as the layers do.
import type { ReactNode } from 'react';
import { lazyPart } from '../../shell/lazyPart';
import type { ReadViewProps } from '../../screenplay/pages/ReadView';
import type { CastPanelProps } from '../cast/CastPanel';
import type { LocationsPanelProps } from '../locations/LocationsPanel';

function opening(text: string): ReactNode {
  return (
    <div className="writer-sheet writer-sheet--empty" aria-busy="true">
      <p>{text}</p>
    </div>
  );
}

function notLoaded(message: string, forget: () => void): ReactNode {
  return (
    <div className="writer-sheet writer-sheet--empty" role="alert">
      <p>
        {message}{' '}
        <button type="button" onClick={forget}>
          Try again
        </button>
      </p>
    </div>
  );
}

export const LazyReadView = lazyPart<ReadViewProps>(
  () => import('../../screenplay/pages/ReadView').then((part) => part.ReadView),
  {
    what: 'The read view',
    wanted: (props) => props.active,
    loading: () => opening('Opening the pages…'),
    failed: (message, _props, forget) => notLoaded(message, forget),
  },
);

export const LazyCastPanel = lazyPart<CastPanelProps>(
  () => import('../cast/CastPanel').then((part) => part.CastPanel),
  {
    what: 'The cast sheet',
    wanted: (props) => props.isActive,
    loading: () => opening('Opening the cast…'),
    failed: (message, _props, forget) => notLoaded(message, forget),
  },
);

export const LazyLocationsPanel = lazyPart<LocationsPanelProps>(
  () => import('../locations/LocationsPanel').then((part) => part.LocationsPanel),
  {
    what: 'The locations sheet',
    wanted: () => true,
    loading: () => opening('Opening the locations…'),
    failed: (message, _props, forget) => notLoaded(message, forget),
  },
);
