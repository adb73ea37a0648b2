// The character profiles and location details the root keeps for as long as the program runs.
import { useState } from 'react';
import type { CharacterProfile } from '../../screenplay/castTypes';
import type { LocationDetails } from '../types';

/** One profile per cue, keyed by the cue trimmed and upper-cased; the newest stands last. */
export function saveProfile(profiles: readonly CharacterProfile[], profile: CharacterProfile): CharacterProfile[] {
  const key = profile.cue_name.trim().toUpperCase();
  return [...profiles.filter((kept) => kept.cue_name.trim().toUpperCase() !== key), { ...profile, cue_name: key }];
}

/** One entry per location key, compared exactly; the newest stands last. */
export function saveLocationDetails(list: readonly LocationDetails[], details: LocationDetails): LocationDetails[] {
  return [...list.filter((kept) => kept.location_key !== details.location_key), details];
}

/** A list kept in memory with a save function whose identity never changes. */
export function useKeptList<T>(merge: (list: readonly T[], item: T) => T[]): [T[], (item: T) => void] {
  const [list, setList] = useState<T[]>([]);
  const [save] = useState(() => (item: T) => setList((current) => merge(current, item)));
  return [list, save];
}
