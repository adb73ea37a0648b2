// The scenes grouped by location, while the Locations sheet or rail shows. A long script's headings
// are read a part a frame (each heading is parsed), so opening the sheet never holds the window.
import { useEffect, useMemo, useState } from 'react';
import { indexLocations, locationIndexer } from '../../screenplay/locations';
import type { LocationIndex } from '../../screenplay/locationTypes';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { onNextFrame, type NextFrame } from './steppedDrawing';

/** Scenes read in one go, or in one step of a longer list; 120 pages hold about 200. */
export const SCENES_AT_ONCE = 500;

interface Indexed {
  scenes: readonly SceneEntry[];
  index: LocationIndex;
}

/**
 * The index of `scenes` while `showing`, else null. A long list is read in steps: until the first
 * index is whole this is null, later the last whole index stands until the new one is.
 */
export function useLocationIndex(scenes: readonly SceneEntry[], showing: boolean, nextFrame: NextFrame = onNextFrame): LocationIndex | null {
  const quick = useMemo(() => (showing && scenes.length <= SCENES_AT_ONCE ? indexLocations(scenes) : null), [showing, scenes]);
  const [stepped, setStepped] = useState<Indexed | null>(null);
  const current = stepped?.scenes === scenes;
  useEffect(() => {
    if (!showing || scenes.length <= SCENES_AT_ONCE || current) return undefined;
    const indexer = locationIndexer();
    let at = 0;
    let cancel = () => {};
    const step = () => {
      indexer.add(scenes.slice(at, at + SCENES_AT_ONCE));
      at += SCENES_AT_ONCE;
      if (at < scenes.length) cancel = nextFrame(step);
      else setStepped({ scenes, index: indexer.index() });
    };
    cancel = nextFrame(step);
    return () => cancel();
  }, [showing, scenes, current, nextFrame]);
  if (!showing) return null;
  return quick ?? stepped?.index ?? null;
}
