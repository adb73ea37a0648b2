// The Locations sheet: every place the script visits, with its settings, times of day and scenes,
// and the writer's own details of each.
import { useEffect, useId, useState } from 'react';
import type { LocationIndex, LocationSceneRef } from '../../screenplay/locationTypes';
import { countOf } from '../cast/castFigures';
import type { LocationDetails } from '../types';
import { LocationDetailsForm } from './LocationDetailsForm';
import { detailsFor, locationCardId, orderLocations, shownLocationName, type LocationOrder } from './locationDetails';

export interface LocationsPanelProps {
  breakdown: LocationIndex;
  highlightedLocation: string | null;
  onSceneSelect: (sceneNo: number) => void;
  details?: LocationDetails[];
  onDetailsSave: (details: LocationDetails) => void;
  canEditProductionNotes?: boolean;
  signUpHref: string;
}

const NO_DETAILS: LocationDetails[] = [];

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

export function LocationsPanel({
  breakdown,
  highlightedLocation,
  onSceneSelect,
  details = NO_DETAILS,
  onDetailsSave,
  canEditProductionNotes = false,
  signUpHref,
}: LocationsPanelProps) {
  const [order, setOrder] = useState<LocationOrder>('appearance');
  const [editing, setEditing] = useState<string | null>(null);
  const sortCaptionId = useId();

  useEffect(() => {
    if (highlightedLocation === null) return;
    document.getElementById(locationCardId(highlightedLocation))?.scrollIntoView({ block: 'center' });
  }, [highlightedLocation]);

  const { locations, otherHeadings, sceneCount } = breakdown;
  if (locations.length === 0 && otherHeadings.length === 0) {
    return (
      <div className="writer-sheet writer-sheet--empty">
        <h2 className="writer-sheet__title">No locations yet</h2>
        <p>
          Start each scene with a heading like INT. KITCHEN - NIGHT or EXT. BEACH - DAY, and every place your script
          visits will show up here.
        </p>
      </div>
    );
  }

  return (
    <div className="writer-sheet">
      <div className="writer-sheet__header">
        <h2 className="writer-sheet__title">Locations</h2>
        <p className="writer-sheet__summary">
          {countOf(locations.length, 'location')} · {countOf(sceneCount, 'scene')}
        </p>
        {locations.length > 1 ? (
          <div role="group" aria-labelledby={sortCaptionId} className="writer-toggle-group">
            <span id={sortCaptionId} className="writer-visually-hidden">
              Sort locations
            </span>
            {(
              [
                ['appearance', 'Script order'],
                ['scenes', 'Most scenes'],
              ] as const
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                className="writer-toggle"
                aria-pressed={order === value}
                onClick={() => setOrder(value)}
              >
                {label}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      <ol className="writer-cards">
        {orderLocations(locations, order).map((location) => {
          const own = detailsFor(details, location.key);
          const title = shownLocationName(location, own);
          return (
            <li
              key={location.key}
              id={locationCardId(location.key)}
              className={`writer-card${location.key === highlightedLocation ? ' writer-card--highlighted' : ''}`}
            >
              <div className="writer-card__head">
                <h3 className="writer-card__name">{title}</h3>
                <span className="writer-card__figure">{countOf(location.scenes.length, 'scene')}</span>
                <button
                  type="button"
                  className="writer-button writer-button--small"
                  aria-label={`Edit ${title} details`}
                  onClick={() => setEditing(location.key)}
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
              <ul className="writer-location__scenes">
                {location.scenes.map((scene) => (
                  <li key={`${scene.sceneNo}:${scene.lineNumber}`}>
                    <SceneButton scene={scene} onSceneSelect={onSceneSelect} />
                  </li>
                ))}
              </ul>
              {editing === location.key ? (
                <LocationDetailsForm
                  key={JSON.stringify(own ?? null)}
                  locationKey={location.key}
                  scriptName={location.name}
                  details={own}
                  canEditProductionNotes={canEditProductionNotes}
                  signUpHref={signUpHref}
                  onCancel={() => setEditing(null)}
                  onSave={(saved) => {
                    onDetailsSave(saved);
                    setEditing(null);
                  }}
                />
              ) : null}
            </li>
          );
        })}
      </ol>
      {otherHeadings.length > 0 ? (
        <section className="writer-sheet__section" aria-labelledby={`${sortCaptionId}-other`}>
          <h3 id={`${sortCaptionId}-other`} className="writer-sheet__subtitle">
            Other headings
          </h3>
          <p>Scenes whose heading names no INT. or EXT. place, such as a montage or a forced heading.</p>
          <ul className="writer-location__scenes">
            {otherHeadings.map((scene) => (
              <li key={`${scene.sceneNo}:${scene.lineNumber}`}>
                <SceneButton scene={scene} onSceneSelect={onSceneSelect} />
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </div>
  );
}
