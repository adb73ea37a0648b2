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
}

/** Whether a rail shows: the scene list only while there are scenes. */
export function railShown(rail: Rail | null, sceneCount: number): boolean {
  return (rail === 'scenes' && sceneCount > 0) || rail === 'cast' || rail === 'locations';
}

/**
 * Whether the stage keeps the rail's room. While the first parse of the script is under way the
 * scene list's room is kept, so the editor beside it is laid out at its width once and not again
 * when a long script's scenes arrive; it is let go if the script has no scenes.
 */
export function useRailRoom(rail: Rail | null, sceneCount: number, isParsing: boolean): { shown: boolean; awaitingScenes: boolean } {
  const parsedOnce = useRef(false);
  if (!isParsing) parsedOnce.current = true;
  const awaitingScenes = rail === 'scenes' && sceneCount === 0 && isParsing && !parsedOnce.current;
  return { shown: awaitingScenes || railShown(rail, sceneCount), awaitingScenes };
}

export function SideRail(props: SideRailProps) {
  const { rail, script, locationIndex } = props;
  if (rail === 'scenes' && script.scenes.length > 0) {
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
