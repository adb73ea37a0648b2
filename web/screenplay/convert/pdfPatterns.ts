// Patterns and small tests for reading screenplay lines from printed pages.

export const SCENE_HEADING_START = /^(?:INT\.?\/EXT\.?|EXT\.?\/INT\.?|INT\.?|EXT\.?|EST\.|I\.?\/E\.?|E\.?\/I\.?)(?:\s|$|\.)/i;
export const TRANSITION_END = /(?:\bTO:|^FADE OUT\.|^CUT TO BLACK\.|^FADE TO BLACK\.)$/;
export const TRANSITION_START =
  /^(?:FADE (?:IN|OUT|TO)\b|CUT TO\b|SMASH CUT\b|MATCH CUT\b|HARD CUT\b|DISSOLVE\b|IRIS (?:IN|OUT)\b|WIPE TO\b|TIME CUT\b|INTERCUT\b|BACK TO\b)/;
/**
 * The shape of a scene heading in any language: a first word closed by a full stop (a place
 * prefix such as INT., WNĘTRZE. or ИНТ.), then the place, a dash and the time of day.
 */
export const SCENE_HEADING_SHAPE = /^[\p{L}\p{N}/]{2,}[.\u3002]\s*\S.*\s[-\u2013\u2014]\s*\S/u;
export const MORE = /^(?:\(\s*MORE\s*\)|\[\s*MORE\s*\])$/i;
/** "- MORE -" as other programs print it: a mark only where it ends a page. */
export const DASHED_MORE = /^[-\u2013\u2014]+\s*MORE\s*[-\u2013\u2014]+$/i;
/**
 * A speech's continued mark on its cue, as programs print it: "(CONT'D)" with either apostrophe,
 * "(CONTD)", "(CONT.)", "(CONTINUED)", after the name or between it and an extension ("(CONT'D) (V.O.)");
 * or without brackets after the name ("MARA CONT'D"), where only an extension or the end may follow.
 */
export const CONTINUED_CUE_MARK =
  /\s*\(\s*(?:CONT['\u2019]?D\.?|CONT\.?|CONTINUED|CONTINUING)\s*\)|\s+(?:CONT['\u2019]?D\.?|CONT\.|CONTINUED|CONTINUING)(?=\s*(?:\(|$))/i;
/** "(CONTINUED)", "CONTINUED:", and the count some programs add on later pages ("CONTINUED: (2)"). */
export const CONTINUED_LINE = /^\(?\s*CONTINUED\s*[:)]?\s*\)?(?:\s*\(\d+\))?$/i;
export const PAGE_OR_SCENE_NUMBER = /^[0-9]+[A-Z]?[.)]?$/;
export const FOUNTAIN_FORCE_START = /^[.>~#=!@]/;
export const CREDIT_LINE = /^(?:written and directed by|written by|screenplay by|story by|created by|teleplay by|by)$/i;
const MONTH_SHORT = '(?:jan|feb|mar|apr|jun|jul|aug|sept?|oct|nov|dec)';
/**
 * A date in the forms title pages print it (1/5/2025, 2025-05-01, 1 May 2025, Sept. 2025, Oct 3,
 * a bare year or a season and year standing alone) or a draft's name. A short month name counts
 * only beside a number: "Mar" alone may be a name.
 */
export const DATE_OR_DRAFT = new RegExp(
  [
    String.raw`\b\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}\b`,
    String.raw`\b\d{4}[/.-]\d{1,2}[/.-]\d{1,2}\b`,
    String.raw`\b(?:january|february|march|april|may|june|july|august|september|october|november|december)\b`,
    String.raw`\b${MONTH_SHORT}\.?\s+\d`,
    String.raw`\d(?:st|nd|rd|th)?\s+${MONTH_SHORT}\b`,
    String.raw`^(?:(?:spring|summer|autumn|fall|winter)\s+)?(?:19|20)\d{2}$`,
    String.raw`\bdraft\b`,
    String.raw`\brevision\b`,
  ].join('|'),
  'i',
);

/** Capitals in any alphabet that has them: an upper-case letter, and none in lower case. */
export function isAllCaps(text: string): boolean {
  return /\p{Lu}/u.test(text) && text === text.toUpperCase();
}

/**
 * Could stand as a cue: capitals, or letters of a script without case (a Japanese or Chinese
 * name), and no lower-case letter.
 */
export function isCueCase(text: string): boolean {
  return /\p{L}/u.test(text) && !/\p{Ll}/u.test(text) && text === text.toUpperCase();
}

/**
 * Letters of a left-to-right script without case only (Japanese, Chinese, Thai): no capitals to
 * tell a transition by. Right-to-left text is left out: set against the right edge is its margin.
 */
export function isCaselessLeftToRight(text: string): boolean {
  return /\p{L}/u.test(text) && !/[\p{Lu}\p{Ll}\p{Lt}]/u.test(text) && !/[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u.test(text);
}

/**
 * At most 8 characters without two lower-case letters in a row: a number or revision mark. Not a
 * word of a script without case (a Hebrew or Japanese name), which has no lower case to tell it by.
 */
export function isShortMark(text: string): boolean {
  return text.length <= 8 && !/\p{Ll}{2}/u.test(text) && !/\p{Lo}/u.test(text);
}

/** Opens a parenthetical: a round bracket, or the full-width one of CJK text. */
export function opensParenthetical(text: string): boolean {
  return text.startsWith('(') || text.startsWith('\uFF08');
}

export function matchesTransition(text: string): boolean {
  return TRANSITION_END.test(text) || TRANSITION_START.test(text);
}

/** A cue without its continued mark and one trailing parenthetical, for matching a speaker. */
export function cueKey(text: string): string {
  return text
    .replace(CONTINUED_CUE_MARK, '')
    .replace(/(?:\([^()]*\)|\uFF08[^\uFF08\uFF09]*\uFF09)\s*$/, '')
    .trim()
    .toUpperCase();
}

export function isNear(value: number, column: number | null, tolerance = 8): boolean {
  return column !== null && Math.abs(value - column) <= tolerance;
}
