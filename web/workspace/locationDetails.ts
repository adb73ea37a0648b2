// What the writer keeps about a location, in memory for this run.

export interface LocationDetails {
  location_key: string;
  display_name: string | null;
  description: string | null;
  address: string | null;
  scouting_notes: string | null;
}
