// Whether the text has a scene heading, as far as the line kinds already tell: the screens around
// the editor decide on the scene list's room from this in the same frame as the edit that adds or
// removes the first heading, not seconds later when the parse comes in.
import type { LineKinds } from './reclassify';

/**
 * True when a classified line is a scene heading; false when every line is classified and none is;
 * null while no classified line is one but some lines still wait for their step.
 */
export function sceneHeadingsKnown({ list, classified }: LineKinds): boolean | null {
  // Asked after every edit: the first heading ends the look, where counting them all walked the list.
  if (list.hasSceneStartBefore(Math.min(classified, list.length))) return true;
  return classified >= list.length ? false : null;
}
