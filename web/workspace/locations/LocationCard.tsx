// One card of the Locations sheet: the place, its settings and times of day, the writer's details,
// and its scenes, those near the view drawn.
import { memo, useRef } from 'react';
import type { LocationSceneRef, ScriptLocation } from '../../screenplay/locationTypes';
import { countOf } from '../cast/castFigures';
import type { LocationDetails } from '../types';
import { useRowWindow } from '../pane/windowedRows';
import { LocationDetailsForm } from './LocationDetailsForm';
import { locationCardId, shownLocationName } from './locationDetails';

function SceneButton({ scene, onSceneSelect }: { scene: LocationSceneRef; onSceneSelect: (sceneNo: number) => void }) {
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

/**
 * A list of scene rows, only those near the sheet's view drawn; each row says where it stands in
 * the whole list, so a screen reader counts all of them.
 */
export const SceneRows = memo(function SceneRows({
  scenes,
  onSceneSelect,
}: {
  scenes: readonly LocationSceneRef[];
  onSceneSelect: (sceneNo: number) => void;
}) {
  const list = useRef<HTMLUListElement>(null);
  const { segments, rowHeight, onFocus, onBlur } = useRowWindow(list, scenes.length);
  return (
    <ul ref={list} className="writer-location__scenes" onFocus={onFocus} onBlur={onBlur}>
      {/* One flat list, so a row keeps its element when the gaps around it change. */}
      {segments.flatMap((segment) =>
        segment.kind === 'gap'
          ? [<li key={`gap-${segment.first}`} aria-hidden="true" style={{ height: segment.rows * rowHeight }} />]
          : scenes.slice(segment.first, segment.last + 1).map((scene, offset) => (
              <li
                key={`${scene.sceneNo}:${scene.lineNumber}`}
                data-row={segment.first + offset}
                aria-setsize={scenes.length}
                aria-posinset={segment.first + offset + 1}
              >
                <SceneButton scene={scene} onSceneSelect={onSceneSelect} />
              </li>
            )),
      )}
    </ul>
  );
});

export interface LocationCardProps {
  location: ScriptLocation;
  own: LocationDetails | undefined;
  highlighted: boolean;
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
      <SceneRows scenes={location.scenes} onSceneSelect={onSceneSelect} />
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
