// The parse of a long script after an edit, reusing what the edit left alone. The script is held in
// pieces cut at scene headings (see pieceParse.ts); after an edit only the pieces around the changed
// stretch are parsed again, the ones after it moved on by the lines and scenes it added. When the
// new pieces would not join their neighbours as the whole script's parse does, the stretch grows a
// piece at a time; where that does not settle soon, or the text is one the pieces are not made for,
// the whole script is parsed.

import { parseFountainDocument, scenesFromLines, scenesFromTokens, type SceneLine } from './parse';
import { closesAtEnd, isCutLine, parsePiece, shiftPiece, type PieceParse } from './pieceParse';
import type { ParsedDocument } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

/** A piece where it stands in the text it was parsed from. */
interface PlacedPiece extends PieceParse {
  /** Its first character; it runs to `end`, the line feed after it not included. */
  start: number;
  end: number;
  /** Its first line, 0-based, and the scenes numbered before it. */
  lineStart: number;
  scenesBefore: number;
}

interface HeldParse {
  text: string;
  pieces: PlacedPiece[];
  result: ParsedDocument;
}

/** A stretch of the text parsed again: the new pieces, or which way it must grow. */
type Stretch = { pieces: PieceParse[]; starts: number[] } | 'grow-right' | 'whole';

/** From this length on (in characters) a script is held in pieces; a shorter one is parsed whole. */
export const PIECED_SCRIPT_CHARS = 1 << 18;
/** How often a stretch may grow before the whole script is parsed instead. */
const MOST_GROWTHS = 32;
/** Pieces joined because a boneyard or note runs across their cut stop at this length: the whole is parsed instead. */
const LONGEST_JOINED_CHARS = 1 << 20;

function commonPrefix(a: string, b: string): number {
  const most = Math.min(a.length, b.length);
  let at = 0;
  while (at < most && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

function commonSuffix(a: string, b: string, most: number): number {
  let at = 0;
  while (at < most && a.charCodeAt(a.length - 1 - at) === b.charCodeAt(b.length - 1 - at)) at++;
  return at;
}

/** The index of the piece holding character `at`, the line feed after a piece counted as its own. */
function pieceAt(pieces: readonly PlacedPiece[], at: number): number {
  let low = 0;
  let high = pieces.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (pieces[middle].end < at) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Whether piece `after` joins piece `before` as in the whole parse: its heading finds no line left untied before it. */
function tiesAfter(before: PieceParse, after: PieceParse): boolean {
  return !before.tailKeys.has(after.firstKey);
}

/**
 * Cuts `text[from, to)` into pieces and parses them, the last first: a speech pairs with the
 * `^` speech after it. `dualAfter` is the flag the stretch's last piece is parsed with.
 */
function parseStretch(text: string, from: number, to: number, dualAfter: boolean, first: boolean, last: boolean): Stretch {
  const lines = text.slice(from, to).split('\n');
  // Character offsets of the cut lines, the stretch's own start first.
  const starts: number[] = [from];
  let offset = from;
  for (let index = 0; index < lines.length; index++) {
    if (index > 0 && isCutLine(lines, index)) starts.push(offset);
    offset += lines[index].length + 1;
  }
  // A piece leaving a boneyard or note open takes in the next.
  const kept: number[] = [];
  for (let index = 0; index < starts.length; ) {
    let next = index + 1;
    while (next < starts.length && !closesAtEnd(text.slice(starts[index], starts[next] - 1))) {
      if (starts[next] - starts[index] > LONGEST_JOINED_CHARS) return 'whole';
      next++;
    }
    if (next === starts.length && !last && !closesAtEnd(text.slice(starts[index], to))) return 'grow-right';
    kept.push(starts[index]);
    index = next;
  }
  const pieces: PieceParse[] = new Array(kept.length);
  let flag = dualAfter;
  for (let index = kept.length - 1; index >= 0; index--) {
    const end = index + 1 < kept.length ? kept[index + 1] - 1 : to;
    const isLast = last && index === kept.length - 1;
    const piece = parsePiece(text.slice(kept[index], end), flag, first && index === 0, isLast);
    if (!piece) return index === kept.length - 1 && !last ? 'grow-right' : 'whole';
    if (index + 1 < kept.length && !tiesAfter(piece, pieces[index + 1])) return 'whole';
    pieces[index] = piece;
    flag = piece.dualBefore;
  }
  return { pieces, starts: kept };
}

function assemble(pieces: readonly PlacedPiece[]): ParsedDocument {
  const tokens: ScriptToken[] = [];
  const sceneLines: SceneLine[] = [];
  for (const piece of pieces) {
    for (const token of piece.tokens) tokens.push(token);
    for (const sceneLine of piece.sceneLines) sceneLines.push(sceneLine);
  }
  const scenes = scenesFromTokens(tokens, sceneLines);
  return { tokens, scenes: scenes.length > 0 ? scenes : scenesFromLines(sceneLines), error: null };
}

/**
 * Parses scripts one after another, each time reusing the pieces of the last one that the edit
 * between them left alone. Answers exactly what `parseFountainDocument` answers.
 */
export class ScriptReparser {
  private held: HeldParse | null = null;
  /** How many pieces the last parse took over from the one before, unparsed. */
  reusedPieces = 0;

  constructor(private readonly piecedChars = PIECED_SCRIPT_CHARS) {}

  parse(text: string): ParsedDocument {
    const held = this.held;
    this.held = null;
    this.reusedPieces = 0;
    // A lone carriage return is a line break to the tokeniser alone: its lines would not match.
    if (text.length < this.piecedChars || text.includes('\r') || text.trim() === '') return parseFountainDocument(text);
    if (held?.text === text) {
      this.held = held;
      this.reusedPieces = held.pieces.length;
      return held.result;
    }
    const pieces = (held && this.reparse(held, text)) ?? this.pieceWhole(text);
    if (!pieces) return parseFountainDocument(text);
    const result = assemble(pieces);
    this.held = { text, pieces, result };
    return result;
  }

  /** Lets go of the last script's pieces. */
  clear(): void {
    this.held = null;
  }

  private pieceWhole(text: string): PlacedPiece[] | null {
    const stretch = parseStretch(text, 0, text.length, false, true, true);
    if (typeof stretch === 'string') return null;
    return this.place(stretch, 0, 0, text.length);
  }

  /** Numbers a stretch's new pieces on from the lines and scenes before it; the stretch ends at `end`. */
  private place(stretch: { pieces: PieceParse[]; starts: number[] }, lineStart: number, scenesBefore: number, end: number): PlacedPiece[] {
    const placed: PlacedPiece[] = [];
    let line = lineStart;
    let scenes = scenesBefore;
    stretch.pieces.forEach((piece, index) => {
      shiftPiece(piece, line, scenes);
      const start = stretch.starts[index];
      const pieceEnd = index + 1 < stretch.starts.length ? stretch.starts[index + 1] - 1 : end;
      placed.push({ ...piece, start, end: pieceEnd, lineStart: line, scenesBefore: scenes });
      line += piece.lineCount;
      scenes += piece.scenes;
    });
    return placed;
  }

  private reparse(held: HeldParse, text: string): PlacedPiece[] | null {
    const { pieces } = held;
    const old = held.text;
    const delta = text.length - old.length;
    const prefix = commonPrefix(old, text);
    const suffix = commonSuffix(old, text, Math.min(old.length, text.length) - prefix);
    // One piece more either side: the cuts next to the change are read again with it.
    let from = Math.max(0, pieceAt(pieces, prefix) - 1);
    let to = Math.min(pieces.length - 1, pieceAt(pieces, old.length - suffix) + 1);
    for (let growths = 0; growths <= MOST_GROWTHS; growths++) {
      const last = to === pieces.length - 1;
      const start = pieces[from].start;
      const end = pieces[to].end + delta;
      const dualAfter = last ? false : pieces[to + 1].dualBefore;
      const stretch = parseStretch(text, start, end, dualAfter, from === 0, last);
      if (stretch === 'whole') return null;
      if (stretch === 'grow-right') {
        if (last) return null;
        to++;
        continue;
      }
      const newPieces = stretch.pieces;
      const firstNew = newPieces[0];
      const lastNew = newPieces[newPieces.length - 1];
      if (from > 0 && (firstNew.dualBefore !== pieces[from - 1].dualAfter || !tiesAfter(pieces[from - 1], firstNew))) {
        from--;
        continue;
      }
      if (!last && !tiesAfter(lastNew, pieces[to + 1])) {
        to++;
        continue;
      }
      const before = pieces.slice(0, from);
      const lineStart = pieces[from].lineStart;
      const scenesBefore = pieces[from].scenesBefore;
      const placed = this.place(stretch, lineStart, scenesBefore, end);
      const oldLines = pieces[to].lineStart + pieces[to].lineCount - lineStart;
      const oldScenes = pieces[to].scenesBefore + pieces[to].scenes - scenesBefore;
      const newLines = placed.reduce((sum, piece) => sum + piece.lineCount, 0);
      const newScenes = placed.reduce((sum, piece) => sum + piece.scenes, 0);
      const after = pieces.slice(to + 1);
      for (const piece of after) {
        shiftPiece(piece, newLines - oldLines, newScenes - oldScenes);
        piece.start += delta;
        piece.end += delta;
        piece.lineStart += newLines - oldLines;
        piece.scenesBefore += newScenes - oldScenes;
      }
      this.reusedPieces = before.length + after.length;
      return [...before, ...placed, ...after];
    }
    return null;
  }
}
