// One card of the Locations sheet: the place, its settings and times of day, the writer's details,
// and the first `shownScenes` of its scenes (the rest come in the sheet's later steps).
import { memo } from 'react';
import type { LocationSceneRef, ScriptLocation } from '../../screenplay/locationTypes';
import { countOf } from '../cast/castFigures';
import type { LocationDetails } from '../types';
import { LocationDetailsForm } from './LocationDetailsForm';
import { locationCardId, shownLocationName } from './locationDetails';

export function SceneButton({ scene, onSceneSelect }: { scene: LocationSceneRef; onSceneSelect: (sceneNo: number) => void }) {
  return (
    <button
      type="button"
      className="writer-location__scene"
      aria-label={`Go to scene ${scene.sceneNo}: ${scene.heading}`}
      onClick={() => onSceneSelect(scene.sceneNo)}
    >
      <span className="writer-scenes__number">{scene.sceneNo}</span>
      <span className="writer-scenes__heading">{scene.heading}</span>
    </button>
  );
}

/** Rows in a part of a long scene list that a step of the sheet leaves alone once drawn. */
const ROWS_A_PART = 100;

const SceneRowsPart = memo(function SceneRowsPart({
  scenes,
  from,
  to,
  onSceneSelect,
}: {
  scenes: readonly LocationSceneRef[];
  from: number;
  to: number;
  onSceneSelect: (sceneNo: number) => void;
}) {
  return (
    <>
      {scenes.slice(from, to).map((scene) => (
        <li key={`${scene.sceneNo}:${scene.lineNumber}`}>
          <SceneButton scene={scene} onSceneSelect={onSceneSelect} />
        </li>
      ))}
    </>
  );
});

/** Scene rows, the first `shown` of them, in parts: a step that adds rows draws only the last part again. */
export function SceneRows({
  scenes,
  shown,
  onSceneSelect,
}: {
  scenes: readonly LocationSceneRef[];
  shown: number;
  onSceneSelect: (sceneNo: number) => void;
}) {
  const parts: number[] = [];
  for (let from = 0; from < shown; from += ROWS_A_PART) parts.push(from);
  return (
    <ul className="writer-location__scenes">
      {parts.map((from) => (
        <SceneRowsPart
          key={from}
          scenes={scenes}
          from={from}
          to={Math.min(shown, from + ROWS_A_PART)}
          onSceneSelect={onSceneSelect}
        />
      ))}
    </ul>
  );
}

export interface LocationCardProps {
  location: ScriptLocation;
  own: LocationDetails | undefined;
  highlighted: boolean;
  shownScenes: number;
  editing: boolean;
  onEdit: (key: string | null) => void;
  onSave: (details: LocationDetails) => void;
  onSceneSelect: (sceneNo: number) => void;
  canEditProductionNotes: boolean;
  signUpHref: string;
}

// Memoised: each step of the sheet leaves the cards already drawn alone.
export const LocationCard = memo(function LocationCard({
  location,
  own,
  highlighted,
  shownScenes,
  editing,
  onEdit,
  onSave,
  onSceneSelect,
  canEditProductionNotes,
  signUpHref,
}: LocationCardProps) {
  const title = shownLocationName(location, own);
  return (
    <li id={locationCardId(location.key)} className={`writer-card${highlighted ? ' writer-card--highlighted' : ''}`}>
      <div className="writer-card__head">
        <h3 className="writer-card__name">{title}</h3>
        <span className="writer-card__figure">{countOf(location.scenes.length, 'scene')}</span>
        <button
          type="button"
          className="writer-button writer-button--small"
          aria-label={`Edit ${title} details`}
          onClick={() => onEdit(location.key)}
        >
          Edit
        </button>
      </div>
      {own?.display_name ? <p className="writer-card__aside">In the script: {location.name}</p> : null}
      <div className="writer-chips">
        {location.settings.map((setting) => (
          <span key={setting} className="writer-chip">
            {setting.toUpperCase()}
          </span>
        ))}
        {location.timesOfDay.map((time) => (
          <span key={time} className="writer-chip writer-chip--quiet">
            {time}
          </span>
        ))}
      </div>
      {own?.description ? <p className="writer-card__text">{own.description}</p> : null}
      {own?.address || own?.scouting_notes ? (
        <dl className="writer-card__facts">
          {own.address ? (
            <>
              <dt>Address</dt>
              <dd className="writer-card__text">{own.address}</dd>
            </>
          ) : null}
          {own.scouting_notes ? (
            <>
              <dt>Scouting</dt>
              <dd className="writer-card__text">{own.scouting_notes}</dd>
            </>
          ) : null}
        </dl>
      ) : null}
      <SceneRows scenes={location.scenes} shown={shownScenes} onSceneSelect={onSceneSelect} />
      {editing ? (
        <LocationDetailsForm
          key={JSON.stringify(own ?? null)}
          locationKey={location.key}
          scriptName={location.name}
          details={own}
          canEditProductionNotes={canEditProductionNotes}
          signUpHref={signUpHref}
          onCancel={() => onEdit(null)}
          onSave={onSave}
        />
      ) : null}
    </li>
  );
});
