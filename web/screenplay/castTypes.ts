// The script's characters and the writer's own profiles of them.

export type CastKind = 'person' | 'group';
export type CastGender = 'male' | 'female' | 'nonbinary' | 'unknown';

export interface CastMember {
  name: string;
  lines: number;
  kind: CastKind;
  members: string[];
  intro?: string;
  age?: string;
  gender?: CastGender;
  canonicalName?: string;
  background?: string;
}

export interface ScriptStats {
  sceneCount: number;
  pageCount: number;
  totalLines: number;
  totalWords: number;
}

export interface Breakdown {
  title: string;
  characters: CastMember[];
  stats: ScriptStats;
}

/** The writer's own profile of a character, keyed by its cue. */
export interface CharacterProfile {
  cue_name: string;
  canonical_name: string;
  gender: CastGender | null;
  age_range: string | null;
  description: string | null;
  background: string | null;
}
