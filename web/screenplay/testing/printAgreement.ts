// What the writer sees in the editor against what prints, line by line: the kind the editor shades
// each line with, and the element of the print whose text it is.
import { classifyLines } from '../classifier';
import { lineKeys, parseFountainDocument } from '../parse';
import { splitSourceLines } from '../scriptModel';
import type { LineKind } from '../lineTypes';

const PRINTED_KIND: Readonly<Record<string, LineKind>> = {
  scene_heading: 'scene-heading',
  action: 'action',
  centered: 'action',
  character: 'character',
  parenthetical: 'parenthetical',
  dialogue: 'dialogue',
  lyrics: 'lyrics',
  transition: 'transition',
};

/** Each line's kind as the print reads it: the element whose text it is, or null for a line that prints nothing. */
export function printedKinds(text: string): (LineKind | null)[] {
  const keys = lineKeys(text);
  const kinds: (LineKind | null)[] = keys.map(() => null);
  let from = 0;
  for (const token of parseFountainDocument(text).tokens) {
    const kind = PRINTED_KIND[token.type];
    if (!kind) continue;
    const pieces = lineKeys(token.text ?? '');
    const lead = pieces.findIndex((piece) => piece !== '');
    const at = lead < 0 ? -1 : keys.indexOf(pieces[lead], from);
    if (at < 0) continue;
    // A line of the element with nothing printed (a note's) keeps no kind.
    for (let i = lead; i < pieces.length && at + i - lead < kinds.length; i++) if (pieces[i] !== '') kinds[at + i - lead] = kind;
    from = at + pieces.length - lead;
  }
  return kinds;
}

/** Kinds the editor shades a line with that print nothing of it. */
const UNPRINTED_KINDS: ReadonlySet<LineKind> = new Set(['boneyard', 'note', 'section', 'synopsis']);

/** One line whose shading in the editor differs from the print. */
export interface Disagreement {
  line: number;
  editor: LineKind | null;
  printed: LineKind | null;
}

/** Lines with visible text whose shading in the editor differs from the print. */
export function disagreementsIn(text: string): Disagreement[] {
  const lines = splitSourceLines(text);
  const editor = classifyLines(lines).map((kind) => (UNPRINTED_KINDS.has(kind) ? null : kind));
  const printed = printedKinds(text);
  return lines.flatMap((line, i) => (line.trim() !== '' && editor[i] !== printed[i] ? [{ line: i, editor: editor[i], printed: printed[i] }] : []));
}

/** The same, as "line: editor / print". */
export function disagreements(text: string): string[] {
  return disagreementsIn(text).map(({ line, editor, printed }) => `${line}: ${editor} / ${printed}`);
}
