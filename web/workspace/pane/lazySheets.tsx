// The read view and the Cast and Locations sheets come from chunks of their own, loaded the first
// time the writer turns to them: a writer at rest in the editor keeps none of their code. Until a
// chunk is here its layer says it is on its way; once loaded a part stays, as the layers do.
import type { ComponentType, ReactNode } from 'react';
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

/** A sheet loaded on first use: `wanted` says when to start loading, `openingText` shows meanwhile. */
function lazySheet<P extends object>(
  load: () => Promise<ComponentType<P>>,
  what: string,
  wanted: (props: P) => boolean,
  openingText: string,
): ComponentType<P> {
  return lazyPart<P>(load, {
    what,
    wanted,
    loading: () => opening(openingText),
    failed: (message, _props, forget) => notLoaded(message, forget),
  });
}

export const LazyReadView = lazySheet<ReadViewProps>(
  () => import('../../screenplay/pages/ReadView').then((part) => part.ReadView),
  'The read view',
  (props) => props.active,
  'Opening the pages…',
);

export const LazyCastPanel = lazySheet<CastPanelProps>(
  () => import('../cast/CastPanel').then((part) => part.CastPanel),
  'The cast sheet',
  (props) => props.isActive,
  'Opening the cast…',
);

export const LazyLocationsPanel = lazySheet<LocationsPanelProps>(
  () => import('../locations/LocationsPanel').then((part) => part.LocationsPanel),
  'The locations sheet',
  () => true,
  'Opening the locations…',
);
