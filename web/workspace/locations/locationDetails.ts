// Reading the writer's details of a location.
import type { ScriptLocation } from '../../screenplay/locationTypes';
import type { LocationDetails } from '../types';

export function detailsFor(details: readonly LocationDetails[], key: string): LocationDetails | undefined {
  for (let index = details.length - 1; index >= 0; index -= 1) {
    if (details[index].location_key === key) return details[index];
  }
  return undefined;
}

/** The writer's own name for the place when they gave one, else the name from the headings. */
export function shownLocationName(location: Pick<ScriptLocation, 'name'>, details: LocationDetails | undefined): string {
  return details?.display_name || location.name;
}

export type LocationOrder = 'appearance' | 'scenes';

/** Script order as indexed, or most scenes first with script order among equals. */
export function orderLocations(locations: readonly ScriptLocation[], order: LocationOrder): readonly ScriptLocation[] {
  if (order === 'appearance') return locations;
  return [...locations].sort((a, b) => b.scenes.length - a.scenes.length);
}

export function locationCardId(key: string): string {
  return `location-${encodeURIComponent(key)}`;
}
