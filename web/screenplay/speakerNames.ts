// Who speaks: the line over a speech that names its speaker. The editor's shading and the print
// read it by this one rule, so a name typed in any alphabet is a speaker in both or in neither.

/** Marks that make a line another element, or escape the "@" that forces a name. */
const OTHER_ELEMENT_MARK = /^(?:\\@|[!.>~=#@])/;
const LOWER_CASE_LETTER = /\p{Ll}/u;
const ASCII_LOWER_CASE = /[a-z]/;
const CAPITAL_LETTER = /[\p{Lu}\p{Lt}]/u;
const LETTER = /\p{L}/u;
/** A number alone ("2", "1 2 3") is no name: a count, a page or a shot number. */
const DIGITS_ALONE = /^[0-9 _*]+$/;
/** Endings of transitions and of headings, keys and the like ("FADE IN:"), which no name has. */
const NOT_A_NAMES_END = /(?:(?:BLACK|OUT)\.|:)$/;
const MARKS_AFTER = /^[ *_]*$/;
/** An aside in the full-width brackets of Japanese and Chinese text: "ジョン（V.O.）". */
const FULL_WIDTH_ASIDE = /\uFF08[^\uFF08\uFF09]*\uFF09/g;
/** What ends or parts a sentence in any script ("。", "、", "।", "؟", ".", ","), and an ellipsis. */
const SENTENCE_MARK = /[\p{Terminal_Punctuation}\u2026]/u;
/**
 * Letters without case tell a name from a line of text only by its shape: a name is short. Longer
 * names are forced with "@", as the imports write every name without capitals.
 */
export const MOST_LETTERS_IN_A_NAME_WITHOUT_CASE = 16;
/**
 * Thai and Lao mark neither where a word ends nor where a sentence does, so a short line of action
 * has a name's shape: there only a name of a few letters ("นิด") is told without "@".
 */
const UNMARKED_SCRIPT = /[\p{Script=Thai}\p{Script=Lao}]/u;
export const MOST_LETTERS_IN_AN_UNMARKED_NAME = 3;

/**
 * Whether the rest of a name line, from its first "(" or "^", is an extension in brackets and the
 * "^" of a side-by-side speech, with "*" and "_" marks between: '(V.O.) ^', '^', '(on phone)'.
 */
function endsAsANameLine(rest: string): boolean {
  let tail = rest;
  if (tail.startsWith('(')) {
    const close = tail.lastIndexOf(')');
    if (close < 0) return false;
    tail = tail.slice(close + 1);
  }
  tail = tail.trimEnd();
  if (tail.endsWith('^')) tail = tail.slice(0, -1);
  return MARKS_AFTER.test(tail);
}

/** Where a name ends in its line: at the extension's "(" or the side-by-side "^", or the line's end. */
function nameEndIn(text: string): number {
  const bracket = text.indexOf('(');
  const dual = text.indexOf('^');
  const end = bracket < 0 ? text.length : bracket;
  return dual < 0 ? end : Math.min(end, dual);
}

/** A text without the spaces and "*" and "_" marks at its end. */
function withoutMarksAtEnd(text: string): string {
  let end = text.length;
  while (end > 0 && ' *_'.includes(text[end - 1])) end--;
  return text.slice(0, end);
}

/** A name in letters without case (Japanese, Chinese, Hebrew, Arabic, Hindi, Thai): short, and no sentence's punctuation in it. */
function readsAsNameWithoutCase(name: string): boolean {
  const bare = name.replace(FULL_WIDTH_ASIDE, '');
  if (SENTENCE_MARK.test(bare)) return false;
  const most = UNMARKED_SCRIPT.test(bare) ? MOST_LETTERS_IN_AN_UNMARKED_NAME : MOST_LETTERS_IN_A_NAME_WITHOUT_CASE;
  let letters = 0;
  for (const character of bare) if (LETTER.test(character) && ++letters > most) return false;
  return true;
}

/**
 * Whether a line, not forced with "@", names a speaker: a name with no lower-case letter in any
 * alphabet, then optionally an extension in brackets ("(V.O.)", "(on phone)") and the "^" of a
 * side-by-side speech. A name in capitals ("MARA", "МАША", "ΓΙΑΝΝΗΣ", "JOSÉ", "$ANTAGONIST") or
 * without letters ("...") is one; a name in letters without case is one when short and free of a
 * sentence's punctuation. Not a name: a number alone, a line opening with the mark of another
 * element, and one ending like a transition or a key ("CUT TO BLACK.", "FADE IN:").
 */
export function isSpeakerName(line: string): boolean {
  // Most lines are text with a lower-case Latin letter early in the name: told without more work.
  const lower = ASCII_LOWER_CASE.exec(line);
  if (lower && line.lastIndexOf('(', lower.index) < 0 && line.lastIndexOf('^', lower.index) < 0) return false;
  const text = line.trim();
  if (text === '' || OTHER_ELEMENT_MARK.test(text)) return false;
  const nameEnd = nameEndIn(text);
  const name = text.slice(0, nameEnd).trimEnd();
  if (name === '' || LOWER_CASE_LETTER.test(name) || DIGITS_ALONE.test(name)) return false;
  if (NOT_A_NAMES_END.test(withoutMarksAtEnd(name)) || !endsAsANameLine(text.slice(nameEnd))) return false;
  return CAPITAL_LETTER.test(name) || !LETTER.test(name) || readsAsNameWithoutCase(name);
}

/**
 * A name's own characters when it stands directly under a line of text: letters without lower case,
 * digits, marks, spaces and the stops, commas, quotes and hyphens of names ("O'BRIEN, JR.", "ЖАН-ПОЛЬ").
 * A line of capitals with other marks in a paragraph ("BANG!", "WHO?") is part of its action.
 */
const NAME_UNDER_TEXT = /^[\p{Lu}\p{Lt}\p{Lo}\p{Lm}\p{M}\p{N} .,'"\u2019-]+$/u;

/**
 * Whether a line directly under a line of text names a speaker: a name by `isSpeakerName` made only
 * of a name's own characters. The print reads the line before a blank line as one only where the
 * editor shows a name here, so the two agree either way.
 */
export function isSpeakerNameUnderText(line: string): boolean {
  if (!isSpeakerName(line)) return false;
  const text = line.trim();
  return NAME_UNDER_TEXT.test(text.slice(0, nameEndIn(text)).trimEnd());
}

/** Capital letters in a text, in any alphabet with case. */
export function countCapitalLetters(text: string): number {
  return text.match(/[\p{Lu}\p{Lt}]/gu)?.length ?? 0;
}
