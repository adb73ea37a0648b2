// From Fountain text to the element model: the source tidied so the tokeniser
// sees the blank lines writers leave out, and the flat tokens folded into a
// title page and blocks with one unit per speech.

import { classifyLines, stripDualMarker } from './classifier';
import { tokenizeFountain, tokenizerHeading, tokenizerReadsTitlePage, type FountainTokenizer } from './tokenize';
import type { DialogueUnit, ScriptBlock, ScriptBlocks, TitlePage } from './blockTypes';
import type { ScriptToken } from './tokenTypes';

/** Lines of a text split at line feeds, a carriage return before a line feed dropped. */
export function splitSourceLines(text: string): string[] {
  const lines = text.split('\n');
  if (!text.includes('\r')) return lines;
  return lines.map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
}

const WHOLLY_PARENTHESISED = /^\s*\(.*\)\s*$/;
const HOLDS_LOWER_CASE = /[a-z]/;

function isBlank(line: string | undefined): boolean {
  return line === undefined || line.trim() === '';
}

/** Lines of the title page at the top of the text: up to its first blank line; 0 without one. */
function titlePageLength(lines: readonly string[], text: string): number {
  if (!tokenizerReadsTitlePage(text)) return 0;
  let i = 0;
  while (i < lines.length && isBlank(lines[i])) i++;
  while (i < lines.length && !isBlank(lines[i])) i++;
  return i;
}

/**
 * Adds the blank lines the tokeniser needs around a heading and before a cue.
 * A blank line goes before a line only where the editor shows a cue, or a
 * heading under no line of lower-case text, so a shouted line of dialogue
 * stays in its speech and a sound in capitals stays in its action; and after
 * a heading over a line of text, in any alphabet.
 * The title page is copied as it is: its continuation lines are often in
 * capitals. A heading the editor shows but the tokeniser would not read (such
 * as an EXT/INT prefix) is forced with a full stop when it stands as a
 * paragraph of its own.
 */
export function normalizeFountainSource(text: string): string {
  const lines = splitSourceLines(text);
  const kinds = classifyLines(lines);
  const bodyStart = titlePageLength(lines, text);
  const output: string[] = lines.slice(0, bodyStart);
  for (let i = bodyStart; i < lines.length; i++) {
    const line = lines[i];
    // A heading only where the editor shows one: a heading's words inside a speech stay in it.
    const heading = kinds[i] === 'scene-heading';
    // A cue the editor shows under a line of text, a heading or a transition, or a heading under a
    // line without lower-case letters ("FADE IN:"): the tokeniser would read that line as the
    // speaker's name or the whole as action. A heading glued under a line of text stays in its action.
    const above = output[output.length - 1];
    const opensElement = kinds[i] === 'character' || (heading && !HOLDS_LOWER_CASE.test(above ?? ''));
    if (opensElement && output.length > 0 && !isBlank(above)) output.push('');
    const next = lines[i + 1];
    const blankAfter = heading && !isBlank(next) && !WHOLLY_PARENTHESISED.test(next);
    const standsAlone = isBlank(output[output.length - 1]) && (blankAfter || isBlank(next));
    output.push(heading && standsAlone ? tokenizerHeading(line) : line);
    if (blankAfter) output.push('');
  }
  return output.join('\n');
}

/** Normalised Fountain text and its tokens. The tokeniser's exceptions reach the caller. */
export class FountainDocument {
  readonly source: string;
  private readonly tokens: ScriptToken[];

  constructor(text: string, tokenize: FountainTokenizer = tokenizeFountain) {
    this.source = normalizeFountainSource(text);
    this.tokens = tokenize(this.source) ?? [];
  }

  getTokens(): ScriptToken[] {
    return this.tokens;
  }
}

// ---------------------------------------------------------------------------
// Blocks

const TITLE_FIELD_TYPES = new Set([
  'title',
  'credit',
  'author',
  'authors',
  'written_by',
  'source',
  'notes',
  'draft_date',
  'date',
  'contact',
  'contact_info',
  'copyright',
  'revision',
  'format',
]);

const SPEECH_PART_TYPES = new Set(['parenthetical', 'dialogue', 'lyrics']);
const DUAL_GROUP_STOP_TYPES = new Set(['action', 'scene', 'scene_heading', 'dual_dialogue_begin']);

/** Name and extension of a cue: 'MARA (V.O.) (CONT'D)' is MARA with "(V.O.) (CONT'D)". */
function splitCue(cue: ScriptToken | null): { characterName: string; extension: string | null } {
  if (!cue) return { characterName: '', extension: null };
  const text = stripDualMarker((cue.text ?? '').trim()).text;
  const open = text.indexOf('(');
  if (text.endsWith(')') && open > 0 && text.slice(0, open).trim() !== '') {
    return { characterName: text.slice(0, open).trim(), extension: text.slice(open) };
  }
  return { characterName: text, extension: null };
}

function makeUnit(cue: ScriptToken | null): DialogueUnit {
  return { character: cue, ...splitCue(cue), parts: [], tokens: cue ? [cue] : [] };
}

/** Speeches of a token run: each cue opens one; tokens before any cue form a speech without one. */
function toSpeeches(run: readonly ScriptToken[]): DialogueUnit[] {
  const units: DialogueUnit[] = [];
  let current: DialogueUnit | null = null;
  for (const token of run) {
    if (token.type === 'dialogue_begin' || token.type === 'dialogue_end') continue;
    if (token.type === 'character') {
      current = makeUnit(token);
      units.push(current);
      continue;
    }
    if (!current) {
      current = makeUnit(null);
      units.push(current);
    }
    current.tokens.push(token);
    if (SPEECH_PART_TYPES.has(token.type)) current.parts.push(token);
  }
  return units;
}

/** A title page with no fields filled in. */
export function emptyTitlePage(): TitlePage {
  return {
    title: null,
    credit: null,
    authors: [],
    source: null,
    draftDate: null,
    contact: null,
    copyright: null,
    revision: null,
    notes: null,
    // Keys are the writer's own words; none of them may reach a prototype.
    rest: Object.create(null) as Record<string, string>,
  };
}

type SingleTitleField = 'title' | 'credit' | 'source' | 'draftDate' | 'contact' | 'copyright' | 'revision' | 'notes';

const TITLE_FIELDS = new Map<string, SingleTitleField>([
  ['title', 'title'],
  ['credit', 'credit'],
  ['source', 'source'],
  ['draft_date', 'draftDate'],
  // "Draftdate:" opens a title page as "Draft date:" does.
  ['draftdate', 'draftDate'],
  ['date', 'draftDate'],
  ['contact', 'contact'],
  ['contact_info', 'contact'],
  ['copyright', 'copyright'],
  ['revision', 'revision'],
  ['notes', 'notes'],
]);

function joinValue(previous: string | null | undefined, value: string): string {
  return previous == null ? value : `${previous}\n${value}`;
}

function buildTitlePage(fields: ReadonlyArray<{ field: string; text: string }>): TitlePage | null {
  if (fields.length === 0) return null;
  const page = emptyTitlePage();
  for (const { field, text } of fields) {
    if (field === 'author' || field === 'authors' || field === 'written_by') {
      for (const name of text.split('\n')) if (name.trim()) page.authors.push(name.trim());
      continue;
    }
    const known = TITLE_FIELDS.get(field);
    if (known) page[known] = joinValue(page[known], text);
    else page.rest[field] = joinValue(page.rest[field], text);
  }
  return page;
}

export function groupScriptBlocks(tokens: readonly ScriptToken[]): ScriptBlocks {
  const blocks: ScriptBlock[] = [];
  const titleFields: Array<{ field: string; text: string }> = [];
  let bodyStarted = false;
  let i = 0;
  while (i < tokens.length) {
    const token = tokens[i];
    const type = token.type;

    if (token.is_title === true || (!bodyStarted && TITLE_FIELD_TYPES.has(type))) {
      blocks.push({ kind: 'title_field', field: type, token });
      titleFields.push({ field: type, text: token.text ?? '' });
      i++;
      continue;
    }

    if (type === 'dual_dialogue_begin') {
      let j = i + 1;
      const group: ScriptToken[] = [];
      while (j < tokens.length && tokens[j].type !== 'dual_dialogue_end' && !DUAL_GROUP_STOP_TYPES.has(tokens[j].type)) {
        group.push(tokens[j]);
        j++;
      }
      if (j < tokens.length && tokens[j].type === 'dual_dialogue_end') j++;
      i = j;
      if (group.length === 0) continue;
      bodyStarted = true;
      let cues = 0;
      let split = group.length;
      for (let k = 0; k < group.length; k++) {
        if (group[k].type === 'character' && ++cues === 2) {
          split = k;
          break;
        }
      }
      const left = toSpeeches(group.slice(0, split));
      const right = toSpeeches(group.slice(split));
      if (left.length > 0 && right.length > 0) blocks.push({ kind: 'dual_dialogue', columns: [left, right] });
      else for (const unit of [...left, ...right]) blocks.push({ kind: 'dialogue', unit });
      continue;
    }

    if (type === 'dual_dialogue_end' || type === 'dialogue_end') {
      i++;
      continue;
    }

    if (type === 'dialogue_begin') {
      let j = i + 1;
      while (j < tokens.length && tokens[j].type !== 'dialogue_end') j++;
      for (const unit of toSpeeches(tokens.slice(i + 1, j))) blocks.push({ kind: 'dialogue', unit });
      i = j < tokens.length ? j + 1 : j;
      bodyStarted = true;
      continue;
    }

    if (type === 'character') {
      let j = i + 1;
      while (j < tokens.length && SPEECH_PART_TYPES.has(tokens[j].type)) j++;
      for (const unit of toSpeeches(tokens.slice(i, j))) blocks.push({ kind: 'dialogue', unit });
      i = j;
      bodyStarted = true;
      continue;
    }

    blocks.push({ kind: 'element', token });
    bodyStarted = true;
    i++;
  }
  return { titlePage: buildTitlePage(titleFields), blocks };
}
