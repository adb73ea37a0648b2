// The rail over the stage's left edge: the scene list, the character list or the location list.
import { useRef } from 'react';
import type { Breakdown } from '../../screenplay/castTypes';
import type { LocationIndex } from '../../screenplay/locationTypes';
import { CastRail } from '../cast/CastRail';
import { LocationsRail } from '../locations/LocationsRail';
import type { SceneNavigatorProps } from '../scenes/SceneNavigator';
import type { LocationDetails } from '../types';
import { LiveSceneNavigator, type FollowedScript } from './liveParts';
import type { Rail } from './paneState';


export interface SideRailProps {
  rail: Rail | null;
  script: FollowedScript;
  copyStatus: SceneNavigatorProps['copyStatus'];
  onSceneSelect: SceneNavigatorProps['onSceneSelect'];
  onCopyScene: SceneNavigatorProps['onCopyScene'];
  cast: Breakdown;
  onCharacterSelect: (name: string) => void;
  /** Worked out only while the locations show. */
  locationIndex: LocationIndex | null;
  locationDetails: LocationDetails[];
  onLocationSelect: (key: string) => void;
  /** The stage keeps the scene list's room while the script's first scenes are on their way. */
  awaitingScenes?: boolean;
  /** The script has scenes (the rows may be of the last parse, the room is the stage's). */
  hasScenes: boolean;
}

/**
 * Whether the script has scenes. The editor's line kinds tell as soon as a heading is typed or
 * pasted (`headings`), seconds before the parse's scene list comes in; the parse decides where they
 * cannot tell yet, or where it is of the current text and finds headings they do not.
 */
export function scriptHasScenes(headings: boolean | null, sceneCount: number, isParsing: boolean): boolean {
  if (headings === true) return true;
  if (headings === null) return sceneCount > 0;
  return sceneCount > 0 && !isParsing;
}

export interface RailRoom {
  /** The stage is indented by the rail's width. */
  shown: boolean;
  /** The scene list's room is kept with no rows in it yet. */
  awaitingScenes: boolean;
  /** The script has scenes: the scene list's switch shows, and its rows when it is open. */
  hasScenes: boolean;
}

/**
 * The rail's room on the stage. It is taken or let go in the frame of the edit that adds the first
 * scene heading or takes the last one out, so the text beside it never moves later under a pointer;
 * the scene list's rows follow when the parse comes in. While the first parse of a long script is
 * under way and its kinds cannot tell yet, the room is kept, so the editor is laid out at its width
 * once; it is let go if the script has no scenes.
 */
export function useRailRoom(rail: Rail | null, sceneCount: number, isParsing: boolean, headings: boolean | null = null): RailRoom {
  const parsedOnce = useRef(false);
  if (!isParsing) parsedOnce.current = true;
  const hasScenes = scriptHasScenes(headings, sceneCount, isParsing);
  const firstParse = headings === null && isParsing && !parsedOnce.current;
  const awaitingScenes = rail === 'scenes' && (hasScenes || firstParse) && !(hasScenes && sceneCount > 0);
  const shown = (rail === 'scenes' && (hasScenes || firstParse)) || rail === 'cast' || rail === 'locations';
  return { shown, awaitingScenes, hasScenes };
}

export function SideRail(props: SideRailProps) {
  const { rail, script, locationIndex } = props;
  if (rail === 'scenes' && props.hasScenes && script.scenes.length > 0) {
    return (
      <LiveSceneNavigator
        script={script}
        copyStatus={props.copyStatus}
        onSceneSelect={props.onSceneSelect}
        onCopyScene={props.onCopyScene}
      />
    );
  }
  if (rail === 'cast') {
    return (
      <nav aria-label="Characters" className="writer-rail">
        <CastRail breakdown={props.cast} onCharacterSelect={props.onCharacterSelect} />
      </nav>
    );
  }
  if (rail === 'locations' && locationIndex) {
    return (
      <nav aria-label="Locations" className="writer-rail">
        <LocationsRail breakdown={locationIndex} details={props.locationDetails} onLocationSelect={props.onLocationSelect} />
      </nav>
    );
  }
  if (props.awaitingScenes) return <div className="writer-rail" aria-hidden="true" />;
  return null;
}
