// Patterns and small tests for reading screenplay lines from printed pages.

export const SCENE_HEADING_START = /^(?:INT\.?\/EXT\.?|EXT\.?\/INT\.?|INT\.?|EXT\.?|EST\.|I\.?\/E\.?|E\.?\/I\.?)(?:\s|$|\.)/i;
export const TRANSITION_END = /(?:\bTO:|^FADE OUT\.|^CUT TO BLACK\.|^FADE TO BLACK\.)$/;
export const TRANSITION_START =
  /^(?:FADE (?:IN|OUT|TO)\b|CUT TO\b|SMASH CUT\b|MATCH CUT\b|HARD CUT\b|DISSOLVE\b|IRIS (?:IN|OUT)\b|WIPE TO\b|TIME CUT\b|INTERCUT\b|BACK TO\b)/;
export const MORE = /^\(\s*MORE\s*\)$/i;
export const CONTINUED_CUE_SUFFIX = /\(\s*(?:CONT'?D|CONTINUED)\s*\)\s*$/i;
export const CONTINUED_LINE = /^\(?\s*CONTINUED\s*[:)]?\s*\)?$/i;
export const PAGE_OR_SCENE_NUMBER = /^[0-9]+[A-Z]?[.)]?$/;
export const FOUNTAIN_FORCE_START = /^[.>~#=!@]/;
export const CREDIT_LINE = /^(?:written and directed by|written by|screenplay by|story by|created by|teleplay by|by)$/i;
export const DATE_OR_DRAFT =
  /(?:\b\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}\b|\b(?:january|february|march|april|may|june|july|august|september|october|november|december)\b|\bdraft\b|\brevision\b)/i;

export function isAllCaps(text: string): boolean {
  return /[A-Z]/.test(text) && text === text.toUpperCase();
}

/** At most 8 characters without two lower-case letters in a row: a number or revision mark. */
export function isShortMark(text: string): boolean {
  return text.length <= 8 && !/[a-z]{2}/.test(text);
}

export function matchesTransition(text: string): boolean {
  return TRANSITION_END.test(text) || TRANSITION_START.test(text);
}

/** A cue without its continued mark and one trailing parenthetical, for matching a speaker. */
export function cueKey(text: string): string {
  return text
    .replace(CONTINUED_CUE_SUFFIX, '')
    .replace(/\([^()]*\)\s*$/, '')
    .trim()
    .toUpperCase();
}

export function isNear(value: number, column: number | null, tolerance = 8): boolean {
  return column !== null && Math.abs(value - column) <= tolerance;
}
