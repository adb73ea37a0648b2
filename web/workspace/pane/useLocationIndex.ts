// The scenes grouped by location, while the Locations sheet or rail shows. A long script's headings
// are read a part a frame (each heading is parsed), so opening the sheet never holds the window.
import { useEffect, useMemo, useState } from 'react';
import { indexLocations, locationIndexer } from '../../screenplay/locations';
import type { LocationIndex } from '../../screenplay/locationTypes';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { onNextFrame, type NextFrame } from './steppedDrawing';

/** Scenes read in one go; a longer list is read in steps. 120 pages hold about 200. */
export const SCENES_AT_ONCE = 500;
/** Scenes read between two looks at the clock within a step. */
export const SCENES_A_LOOK = 50;
/**
 * A step's reading stops at its first look at the clock past this: on a busy machine a fixed 500
 * headings a step took 50-250 ms (16 MiB script), this keeps each step short whatever the load.
 */
export const STEP_MS = 6;

interface Indexed {
  scenes: readonly SceneEntry[];
  index: LocationIndex;
}

/**
 * The index of `scenes` while `showing`, else null. A long list is read in steps, one a frame, each
 * for about STEP_MS: until the first index is whole this is null, later the last whole index stands
 * until the new one is.
 */
export function useLocationIndex(
  scenes: readonly SceneEntry[],
  showing: boolean,
  nextFrame: NextFrame = onNextFrame,
  now: () => number = () => performance.now(),
): LocationIndex | null {
  const quick = useMemo(() => (showing && scenes.length <= SCENES_AT_ONCE ? indexLocations(scenes) : null), [showing, scenes]);
  const [stepped, setStepped] = useState<Indexed | null>(null);
  const current = stepped?.scenes === scenes;
  useEffect(() => {
    if (!showing || scenes.length <= SCENES_AT_ONCE || current) return undefined;
    const indexer = locationIndexer();
    let at = 0;
    let cancel = () => {};
    const step = () => {
      const until = now() + STEP_MS;
      do {
        indexer.add(scenes.slice(at, at + SCENES_A_LOOK));
        at += SCENES_A_LOOK;
      } while (at < scenes.length && now() < until);
      if (at < scenes.length) cancel = nextFrame(step);
      else setStepped({ scenes, index: indexer.index() });
    };
    cancel = nextFrame(step);
    return () => cancel();
  }, [showing, scenes, current, nextFrame, now]);
  if (!showing) return null;
  return quick ?? stepped?.index ?? null;
}
