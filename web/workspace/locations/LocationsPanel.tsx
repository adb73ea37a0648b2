// The Locations sheet: every place the script visits, with its settings, times of day and scenes,
// and the writer's own details of each.
import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import type { LocationIndex } from '../../screenplay/locationTypes';
import { countOf } from '../cast/castFigures';
import { rowsThrough, shownOfCards, useSteppedRows } from '../pane/steppedDrawing';
import { RowViewProvider, useRowView } from '../pane/windowedRows';
import type { LocationDetails } from '../types';
import { LocationCard, SceneRows } from './LocationCard';
import { detailsFor, locationCardId, orderLocations, type LocationOrder } from './locationDetails';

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
  const save = useCallback(
    (saved: LocationDetails) => {
      onDetailsSave(saved);
      setEditing(null);
    },
    [onDetailsSave],
  );

  const { locations, otherHeadings, sceneCount } = breakdown;
  const ordered = useMemo(() => orderLocations(locations, order), [locations, order]);
  // The cards, then the other headings as one more: drawn a step a frame, the highlighted card at once.
  // Their scene rows are drawn only near the view, so a card counts as its head.
  const sizes = useMemo(() => new Array<number>(ordered.length + 1).fill(0), [ordered]);
  const highlightedAt = highlightedLocation === null ? -1 : ordered.findIndex((location) => location.key === highlightedLocation);
  const total = rowsThrough(sizes, sizes.length - 1);
  const drawn = useSteppedRows(total, rowsThrough(sizes, highlightedAt));
  // Until the last rows are drawn the sheet says it is still listing them.
  const building = drawn < total;
  const shown = shownOfCards(sizes, drawn);
  const otherShown = shown[ordered.length];
  // Held as state: the sheet is not on the page while the script names no place.
  const [sheet, setSheet] = useState<HTMLDivElement | null>(null);
  const probe = useRef<HTMLLIElement>(null);
  const rowView = useRowView(sheet, probe);
  const sample = ordered[0]?.scenes[0] ?? otherHeadings[0];

  useEffect(() => {
    if (highlightedLocation === null) return;
    document.getElementById(locationCardId(highlightedLocation))?.scrollIntoView({ block: 'center' });
  }, [highlightedLocation]);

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
    <div className="writer-sheet" aria-busy={building} ref={setSheet}>
      {/* A row as the lists draw theirs, out of sight: its height places every row not drawn. */}
      <ul className="writer-location__scenes writer-location__probe" aria-hidden="true">
        <li ref={probe}>
          <button type="button" tabIndex={-1} className="writer-location__scene">
            <span className="writer-scenes__number">{sample?.sceneNo ?? 1}</span>
            <span className="writer-scenes__heading">{sample?.heading ?? 'INT.'}</span>
          </button>
        </li>
      </ul>
      <RowViewProvider value={rowView}>
      <div className="writer-sheet__header">
        <h2 className="writer-sheet__title">Locations</h2>
        <p className="writer-sheet__summary">
          {countOf(locations.length, 'location')} · {countOf(sceneCount, 'scene')}
        </p>
        {building ? (
          <p className="writer-sheet__summary" role="status">
            Listing the scenes…
          </p>
        ) : null}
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
        {ordered.map((location, index) =>
          shown[index] < 0 ? null : (
            <LocationCard
              key={location.key}
              location={location}
              own={detailsFor(details, location.key)}
              highlighted={location.key === highlightedLocation}
              editing={editing === location.key}
              onEdit={setEditing}
              onSave={save}
              onSceneSelect={onSceneSelect}
              canEditProductionNotes={canEditProductionNotes}
              signUpHref={signUpHref}
            />
          ),
        )}
      </ol>
      {otherHeadings.length > 0 && otherShown >= 0 ? (
        <section className="writer-sheet__section" aria-labelledby={`${sortCaptionId}-other`}>
          <h3 id={`${sortCaptionId}-other`} className="writer-sheet__subtitle">
            Other headings
          </h3>
          <p>Scenes whose heading names no INT. or EXT. place, such as a montage or a forced heading.</p>
          <SceneRows scenes={otherHeadings} onSceneSelect={onSceneSelect} />
        </section>
      ) : null}
      </RowViewProvider>
    </div>
  );
}
