// The locations rail: every place the headings name, each opening its card.
import type { LocationIndex } from '../../screenplay/locationTypes';
import type { LocationDetails } from '../types';
import { countOf } from '../cast/castFigures';
import { detailsFor, shownLocationName } from './locationDetails';

export interface LocationsRailProps {
  breakdown: LocationIndex;
  onLocationSelect: (key: string) => void;
  details?: LocationDetails[];
}

const NO_DETAILS: LocationDetails[] = [];

export function LocationsRail({ breakdown, onLocationSelect, details = NO_DETAILS }: LocationsRailProps) {
  if (breakdown.locations.length === 0) {
    return (
      <p className="writer-rail__empty">
        No locations yet. Start a scene with a heading like INT. KITCHEN - NIGHT and the place will show up here.
      </p>
    );
  }
  return (
    <ul className="writer-rail__list">
      {breakdown.locations.map((location) => {
        const name = shownLocationName(location, detailsFor(details, location.key));
        const count = location.scenes.length;
        return (
          <li key={location.key}>
            <button
              type="button"
              className="writer-rail__item"
              aria-label={`Open ${name} on the locations sheet`}
              onClick={() => onLocationSelect(location.key)}
            >
              <span className="writer-rail__row">
                <span className="writer-rail__name">{name}</span>
                <span className="writer-rail__count" title={countOf(count, 'scene')}>
                  {count}
                </span>
              </span>
              <span className="writer-chips">
                {location.settings.map((setting) => (
                  <span key={setting} className="writer-chip">
                    {setting}
                  </span>
                ))}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
