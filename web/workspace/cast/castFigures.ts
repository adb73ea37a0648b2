// Small figures and words of the cast views.
import type { CastGender, CastMember } from '../../screenplay/castTypes';

export function countOf(count: number, singular: string, plural = `${singular}s`): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

/** A character's part of all cues, 0..1; 0 when nobody speaks. */
export function cueShare(lines: number, total: number): number {
  return total > 0 ? lines / total : 0;
}

/** The share bar's width: the share in percent, never thinner than 2%. */
export function shareBarWidth(share: number): string {
  return `${Math.max(share * 100, 2)}%`;
}

export function displayName(member: Pick<CastMember, 'name' | 'canonicalName'>): string {
  return member.canonicalName || member.name;
}

const GENDER_LABELS: Readonly<Record<Exclude<CastGender, 'unknown'>, string>> = {
  female: 'Female',
  male: 'Male',
  nonbinary: 'Nonbinary',
};

/** The chip for a gender, or null when none is known. */
export function genderChip(gender: CastGender | undefined): string | null {
  return gender && gender !== 'unknown' ? GENDER_LABELS[gender] : null;
}

export function cueKey(cue: string): string {
  return cue.trim().toUpperCase().normalize('NFC');
}
