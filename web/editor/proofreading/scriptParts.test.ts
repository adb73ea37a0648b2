import { describe, expect, it } from 'vitest';
import { ChangeSet, Text } from '@codemirror/state';
import { longScript } from '../../screenplay/testing/longScript';
import { JoinedChanges, type ReplacedMatches } from '../joinedChanges';
import { maskForProofreading } from './mask';
import { mapMarks, mapMarksOverMatches, marksBetween, scanMarks } from './scriptMarks';
import { MaskStates } from './partContext';
import { maskedParts, partEnd, wholeParts, type MaskedPart } from './scriptParts';

const doc = (text: string) => Text.of(text.split('\n'));

/** Scripts whose marks reach past blank lines: notes and boneyards across parts, a title page, markers in notes. */
const SCRIPTS: Array<[string, string]> = [
  ['the long script', longScript(6)],
  ['a note across parts', 'Title: T\nAuthor: A\n\nBefore [[a note\n\nSTILL NOTE\n\nnote ends]] after.\n\nMARA\nHelo.\n\nLater [[open note that never closes\n\nBEN\nHi.'],
  ['a boneyard across parts', 'INT. HOUSE - DAY\n\n/* gone\n\nMARA\nHidden teh words.\n\n*/\nMARA\nShown teh words.\n\n/* one line */\nAfter.'],
  ['boneyard marks inside notes', 'Start [[ /* ]] here.\n\n  [[x]] /* opened after a note\n\nMARA\nIn the yard.\n\nclosed */ now.\n\n[[ */ ]]\nBEN\nTalk.'],
  ['a title page without a blank line', 'Title: Only\nAuthor: Me\n[[note'],
  ['a leading blank line', '\nMARA\nWe fly to PARIS.\n\n\n\nBEN\nOk.\n'],
  ['overlapping note marks', 'A [[[ b ]]] c\n\nd [[ e\n\n]]] f [[\n\ng ]]'],
];

describe('masking the script in parts', () => {
  it.each(SCRIPTS)('every part of %s masks as the whole script does', (_name, script) => {
    const text = doc(script);
    const whole = maskForProofreading(script);
    const marks = scanMarks(text);
    const all = maskedParts(text, marks, { from: 0, to: text.length });
    expect(all.map((part) => part.masked).join('\n')).toBe(whole);
    for (const part of all) {
      const [alone] = maskedParts(text, marks, { from: part.from, to: part.to });
      expect(alone).toEqual(part);
      expect(alone.masked).toBe(whole.slice(part.from, part.to));
    }
  });

  it('snaps a stretch to whole parts: a part starts with a written line after a blank one', () => {
    const text = doc('One\ntwo\n\n\nThree\n\nFour');
    expect(wholeParts(text, 5, 5)).toEqual({ from: 0, to: 9 });
    expect(wholeParts(text, 11, 12)).toEqual({ from: 10, to: 16 });
    expect(partEnd(text, 17)).toBe(text.length);
  });
});

/** Every part of a script masked with `states`, the last part first, as a writer scrolling up would. */
function maskBackwards(text: Text, states: MaskStates): MaskedPart[] {
  const marks = scanMarks(text);
  const parts = maskedParts(text, marks, { from: 0, to: text.length });
  return parts.reverse().map((part) => maskedParts(text, marks, { from: part.from, to: part.to }, states)[0]).reverse();
}

describe('masking from the reading states kept along the script', () => {
  // Notes and boneyards that run across many kept states; the small spacing keeps a state every few lines.
  const longYards = Array.from({ length: 30 }, (_, n) =>
    n % 3 === 0
      ? `INT. ROOM ${n} - DAY\n\n/* cut scene ${n}\n\nMARA\nGone teh words.\n\n*/\nBEN\nKept wrods [[a note\n\nthat runs on]] after.`
      : `EXT. YARD ${n} - NIGHT\n\nPlain text [[x]] /* and more\n\nMARA\nHidden.\n\nend */ here.`,
  ).join('\n\n');
  const scripts: Array<[string, string]> = [...SCRIPTS, ['boneyards and notes all along', `Title: Yards\n\n${longYards}`]];

  it.each(scripts)('every part of %s masks as the whole script does, read from kept states', (_name, script) => {
    const text = doc(script);
    const states = new MaskStates(16);
    const parts = maskBackwards(text, states);
    expect(parts.map((part) => part.masked).join('\n')).toBe(maskForProofreading(script));
    // Read again, now from the states kept the first time.
    expect(maskBackwards(text, states)).toEqual(parts);
  });

  it.each([
    ['opening a boneyard near the start', 40, 0, '/* '],
    ['closing it again further on', 300, 0, ' */'],
    ['typing plain words in the middle', 700, 0, 'more '],
    ['removing a note opener', 0, 0, ''],
    ['joining two lines', 0, 0, ''],
    ['making the first line a title key', 0, 0, 'Title: New\n'],
  ] as Array<[string, number, number, string]>)('after %s, the parts read from the states kept before still mask as the whole script does', (name, at, remove, insert) => {
    const before = doc(`Title: Yards\n\n${longYards}`);
    const states = new MaskStates(16);
    maskBackwards(before, states);
    let from = at;
    let to = at + remove;
    if (name === 'removing a note opener') [from, to] = [before.sliceString(0).indexOf('[['), before.sliceString(0).indexOf('[[') + 2];
    if (name === 'joining two lines') [from, to] = [before.line(40).to, before.line(40).to + 1];
    const changes = ChangeSet.of([{ from, to, insert }], before.length);
    const after = changes.apply(before);
    const kept = states.size;
    states.forgetFrom(before, from);
    if (from > 100) expect(states.size).toBeGreaterThan(0);
    expect(states.size).toBeLessThanOrEqual(kept);
    expect(maskBackwards(after, states).map((part) => part.masked).join('\n')).toBe(maskForProofreading(after.toString()));
  });
});

/** Forty places to replace, with notes and boneyards between them, one a '[' on either side of a word. */
const MANY = Array.from({ length: 40 }, (_, n) => (n % 5 === 2 ? `[teh[ /* ${n} */\n\n` : `Say teh [[word]] ${n}.\n\n`)).join('');

describe('keeping the note and boneyard marks over edits', () => {
  it.each([
    ['typing a note open', 'Some text.\n\nMore text.', { from: 5, insert: '[[' }, true],
    ['closing a boneyard', '/* a\n\nb', { from: 7, insert: ' */' }, true],
    ['deleting a mark', 'A [[b]] c\n\nd', { from: 2, to: 4 }, true],
    ['splitting a mark with a line break', 'A [[b]] c', { from: 3, insert: '\n' }, true],
    ['typing plain words beside marks', 'A [[b]] c\n\nd', { from: 11, insert: 'ee' }, false],
    ['replacing everything', 'A [[b]]\n\n/* c', { from: 0, to: 13, insert: 'New /* text ]]' }, true],
    ['writing marks in several places at once', 'A b\n\nc d\n\ne f', [{ from: 2, insert: '[[' }, { from: 7, insert: ']]' }], true],
    ['typing plain words in several places at once, twice on one line', 'A [[b]] c\n\nd\n\ne', [{ from: 0, insert: 'x' }, { from: 8, insert: 'y' }, { from: 11, insert: 'z' }], false],
    ['deleting across a note opener whose note runs on to later parts', 'A [[b\n\nc]] d', { from: 1, to: 5 }, true],
    ['replacing a plain word in forty places between marks', MANY, [...MANY.matchAll(/teh/g)].map((m) => ({ from: m.index, to: m.index + 3, insert: 'the' })), false],
    ['joining a mark at one of forty places', MANY, [...MANY.matchAll(/teh/g)].map((m, n) => ({ from: m.index, to: m.index + 3, insert: n === 17 ? '[' : 'the' })), true],
  ])('%s', (_name, before, change, moved) => {
    const text = doc(before);
    const changes = ChangeSet.of([change], text.length);
    const after = changes.apply(text);
    const mapped = mapMarks(scanMarks(text), changes, after);
    expect(marksBetween(mapped.marks, 0, after.length)).toEqual(marksBetween(scanMarks(after), 0, after.length));
    expect(mapped.moved).toBe(moved);
  });
});

/** A replace-all's matches a line or so apart, with notes and boneyards in the text between them. */
const CLOSE = Array.from({ length: 30 }, (_, n) =>
  n % 4 === 1 ? `Say teh word. [[a note ${n}]] Then teh rest.` : n % 4 === 3 ? `/* teh old ${n} */ and [teh[ and /teh* here.` : `Just teh line ${n}.`,
).join('\n\n');

describe('keeping the note and boneyard marks over a replace-all', () => {
  it.each([
    ['a plain word, the same length, marks between the matches', 'teh', 'the', [], false, true],
    ['a shorter word, so the marks between the matches shift', 'teh', 't', [], false, true],
    ['a longer word, one match kept apart', 'teh', 'tehhh', [{ from: 400, to: 400 }], false, true],
    ['a word whose removal joins the halves of a mark', 'teh', '', [], true, false],
    ['a replacement that opens a note', 'teh', '[[', [], true, false],
    ['a replacement that closes a boneyard', 'teh', '*/', [], true, false],
    ['a replacement that breaks the notes it takes in', ']]', '] ]', [], true, false],
    ['a replacement of a boneyard opener by the same', '/*', '/*', [], false, false],
  ])('%s', (_name, word, insert, apart, moved, fromMatchesAlone) => {
    const before = doc(CLOSE);
    const joined = new JoinedChanges(before, insert);
    for (const found of CLOSE.matchAll(new RegExp(word.replace(/[[\]/*]/g, '\\$&'), 'g'))) joined.add(found.index, found.index + word.length);
    const changes = ChangeSet.of(joined.changes(apart), before.length);
    // The fixture shows a joined change only if the changes are fewer than the matches.
    let count = 0;
    changes.iterChangedRanges(() => count++);
    expect(count).toBeLessThan(joined.matchCount);
    const after = changes.apply(before);
    const mapped = mapMarks(scanMarks(before), changes, after);
    expect(marksBetween(mapped.marks, 0, after.length)).toEqual(marksBetween(scanMarks(after), 0, after.length));
    expect(mapped.moved).toBe(moved);
    // Carried from the matches alone where no mark can be made or broken, to the same marks.
    const overMatches = mapMarksOverMatches(scanMarks(before), joined.replaced as ReplacedMatches, before, changes);
    expect(overMatches !== null).toBe(fromMatchesAlone);
    if (overMatches) expect(marksBetween(overMatches, 0, after.length)).toEqual(marksBetween(scanMarks(after), 0, after.length));
  });
});

describe('keeping the note and boneyard marks over a replace-all of a regular expression', () => {
  // Its matches read differently, so each is read in the text before the edit; a blank line more
  // now and then gives the line breaks something to match.
  const SPACED = CLOSE.split('\n\n').map((line, n) => (n % 3 === 2 ? `\n\n${line}` : line)).join('\n\n');
  it.each([
    ['line breaks, none of them near a mark character', /\n{3,}/g, () => '\n\n', true],
    ['words that differ, each by its own replacement', /teh (\w+)/g, (found: RegExpMatchArray) => `the ${found[1]}`, true],
    ['an empty match before every line, by a plain word', /^(?=Just)/gm, () => 'So ', true],
    ['matches one of which holds a boneyard opener', /\/?teh\*?/g, () => 'the', false],
    ['matches one of which holds half a note opener', /\[?teh\[?/g, () => 'the', false],
    ['line breaks, removed, so that the lines join', /\n{3,}/g, () => '', false],
  ])('%s', (_name, pattern, replace, fromMatchesAlone) => {
    const before = doc(SPACED);
    const joined = new JoinedChanges(before, null);
    for (const found of SPACED.matchAll(pattern)) joined.add(found.index, found.index + found[0].length, replace(found));
    const changes = ChangeSet.of(joined.changes([]), before.length);
    const after = changes.apply(before);
    const overMatches = mapMarksOverMatches(scanMarks(before), joined.replaced as ReplacedMatches, before, changes);
    expect(overMatches !== null).toBe(fromMatchesAlone);
    if (overMatches) expect(marksBetween(overMatches, 0, after.length)).toEqual(marksBetween(scanMarks(after), 0, after.length));
    expect(marksBetween(mapMarks(scanMarks(before), changes, after).marks, 0, after.length)).toEqual(marksBetween(scanMarks(after), 0, after.length));
  });
});
