// The parse that reuses the pieces an edit left alone must answer exactly what the whole parse
// answers: each edit below is applied in turn, and every answer compared with the whole parse's.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseFountainDocument } from './parse';
import { deriveTokenFigures } from './scriptDerivation';
import { ScriptReparser } from './scriptReparser';
import { longScript } from './testing/longScript';

const REAL_SCRIPTS = ['../../../shared/real-scripts', '../../../../shared/real-scripts']
  .map((folder) => path.resolve(__dirname, folder))
  .find(existsSync);

function realScripts(): Array<[string, string]> {
  if (!REAL_SCRIPTS) return [];
  return readdirSync(REAL_SCRIPTS)
    .filter((name) => name.endsWith('.fountain'))
    .sort()
    .map((name) => [name, readFileSync(path.join(REAL_SCRIPTS, name), 'utf8').replace(/\r\n?/g, '\n')]);
}

/** An edit: the text it makes of `text`, or null where it has nothing to take hold of. */
type Edit = (text: string) => string | null;

function replaceAt(text: string, at: number, removed: number, inserted: string): string {
  return text.slice(0, at) + inserted + text.slice(at + removed);
}

/** The start of the `nth` line (from the middle on) that `test` holds for; -1 when there is none. */
function lineWhere(text: string, test: (line: string) => boolean, nth = 0): number {
  const lines = text.split('\n');
  let offset = 0;
  const starts = lines.map((line) => ((offset += line.length + 1), offset - line.length - 1));
  const wanted = starts.filter((_, index) => test(lines[index]));
  if (wanted.length === 0) return -1;
  return wanted[(Math.floor(wanted.length / 2) + nth) % wanted.length];
}

const at = (test: (line: string) => boolean, make: (text: string, start: number) => string, nth = 0): Edit => (text) => {
  const start = lineWhere(text, test, nth);
  return start < 0 ? null : make(text, start);
};

const isHeading = (line: string) => /^(INT|EXT)[. ]/.test(line);
const isCue = (line: string) => /^[A-Z][A-Z .']+$/.test(line) && !isHeading(line);
const isPlain = (line: string) => /^[a-z]/i.test(line) && !isHeading(line) && !isCue(line);

const EDITS: Array<[string, Edit]> = [
  ['typing in action', at(isPlain, (text, start) => replaceAt(text, start + 1, 0, 'x'))],
  ['typing in a cue', at(isCue, (text, start) => replaceAt(text, start + 1, 0, 'Q'))],
  ['typing a line of dialogue under a cue', at(isCue, (text, start) => replaceAt(text, text.indexOf('\n', start) + 1, 0, 'Well then.\n'))],
  ['a new scene heading', at(isPlain, (text, start) => replaceAt(text, start, 0, 'INT. NEW ROOM - DAY\n\n'))],
  ['a new scene heading with no blank line after', at(isPlain, (text, start) => replaceAt(text, start, 0, 'EXT. YARD - NIGHT\n'))],
  ['a scene deleted', at(isHeading, (text, start) => {
    const next = lineWhere(text.slice(start + 1), isHeading);
    return replaceAt(text, start, next < 0 ? text.length - start : next + 1, '');
  })],
  ['a heading turned into action', at(isHeading, (text, start) => replaceAt(text, start, 0, 'the '))],
  ['a boneyard opened', at(isPlain, (text, start) => replaceAt(text, start, 0, '/* '))],
  ['the boneyard closed again further on', at(isPlain, (text, start) => replaceAt(text, start, 0, ' */'), 3)],
  ['a boneyard closed with no opening', at(isPlain, (text, start) => replaceAt(text, start, 0, '*/ '))],
  ['a note opened', at(isPlain, (text, start) => replaceAt(text, start, 0, '[['))],
  ['the note closed further on', at(isPlain, (text, start) => replaceAt(text, start, 0, ']]'), 2)],
  ['a note opened across a heading', at(isHeading, (text, start) => replaceAt(text, start - 1, 0, '[[a note\n'))],
  ['a side-by-side speech opening a scene, paired with the last speech of the scene before', at(isHeading, (text, start) =>
    replaceAt(text, text.indexOf('\n', start) + 1, 0, '\nNINA ^\nAnd me.\n'))],
  ['a side-by-side cue', at(isCue, (text, start) => replaceAt(text, text.indexOf('\n', start), 0, ' ^'))],
  ['the side-by-side mark taken off', (text) => {
    const mark = text.indexOf(' ^\n', Math.floor(text.length / 2));
    return mark < 0 ? null : replaceAt(text, mark, 2, '');
  }],
  ['the title page edited', (text) => replaceAt(text, 0, 0, 'Title: A New Name\n')],
  ['the title page ended early', (text) => replaceAt(text, text.indexOf('\n') + 1, 0, '\n')],
  ['a large block pasted', (text) => replaceAt(text, Math.floor(text.length / 3), 0, `\n${text.slice(Math.floor(text.length / 2), Math.floor(text.length / 2) + 3000)}\n`)],
  ['a large block cut', (text) => replaceAt(text, Math.floor(text.length / 4), 2500, '')],
  ['typing on the first line', (text) => replaceAt(text, 0, 0, 'a')],
  ['typing on the last line', (text) => `${text}b`],
  ['a blank line taken from before a heading', at(isHeading, (text, start) => replaceAt(text, start - 1, 1, ''))],
  ['two spaces made a line of their own before a heading', at(isHeading, (text, start) => replaceAt(text, start - 1, 0, '\n  '))],
  ['a lyric under a cue', at(isCue, (text, start) => replaceAt(text, text.indexOf('\n', start) + 1, 0, '~La la la\n'))],
  ['everything removed but a line', (text) => text.slice(0, text.indexOf('\n') + 1)],
];

/** A seeded random number source: the same edits on every run. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const PIECES = ['\n', '\n\n', 'INT. HALL - DAY\n\n', 'MARA\n', 'MARA ^\n', '/*', '*/', '[[', ']]', '(beat)\n', 'word ', '~', '.', '!', '@', '  \n', 'CUT TO:\n'];

function randomEdit(random: () => number): Edit {
  return (text) => {
    const at = Math.floor(random() * (text.length + 1));
    const removed = random() < 0.4 ? Math.floor(random() * 40) : 0;
    const inserted = random() < 0.8 ? PIECES[Math.floor(random() * PIECES.length)] : '';
    return replaceAt(text, at, removed, inserted);
  };
}

/** Applies the edits in turn; answers how many pieces each parse reused. */
function expectSameParses(start: string, edits: readonly Edit[]): number[] {
  const reparser = new ScriptReparser(0);
  const reused: number[] = [];
  let text = start;
  const check = () => {
    const parsed = reparser.parse(text);
    reused.push(reparser.reusedPieces);
    expect(JSON.stringify(parsed)).toBe(JSON.stringify(parseFountainDocument(text)));
    // The worker works its figures out of the same tokens: that must leave them as they are.
    deriveTokenFigures(parsed.tokens);
  };
  check();
  for (const edit of edits) {
    const edited = edit(text);
    if (edited === null) continue;
    text = edited;
    check();
  }
  return reused;
}

const generated = longScript(60);
const scripts: Array<[string, string]> = [['a generated script', generated], ...realScripts()];

describe('the parse after an edit reusing unchanged pieces', () => {
  it.each(scripts)('answers as the whole parse after each edit of the table, one after another: %s', (_name, text) => {
    expectSameParses(text, EDITS.map(([, edit]) => edit));
  });

  it.each(EDITS)('answers as the whole parse after %s on the generated script', (_name, edit) => {
    expectSameParses(generated, [edit, edit]);
  });

  it.each(scripts)('answers as the whole parse after seeded random edits: %s', (name, text) => {
    const random = seeded(name.length * 7919 + text.length);
    expectSameParses(text, Array.from({ length: 60 }, () => randomEdit(random)));
  });

  it('parses again only the pieces around a small edit', () => {
    const typed = EDITS.find(([name]) => name === 'typing in action')?.[1] as Edit;
    const [first, afterTyping] = expectSameParses(generated, [typed]);
    expect(first).toBe(0);
    // The piece typed into and one either side.
    expect(afterTyping).toBeGreaterThanOrEqual(generated.split('\nINT').length - 8);
  });

  it('parses a short script whole and keeps nothing of it', () => {
    const reparser = new ScriptReparser();
    const text = longScript(3);
    expect(reparser.parse(text)).toEqual(parseFountainDocument(text));
    expect(reparser.parse(`${text}x`)).toEqual(parseFountainDocument(`${text}x`));
  });
});
