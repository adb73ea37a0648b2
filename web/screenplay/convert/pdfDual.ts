// Two speeches printed side by side: two cues on one baseline, each column's lines below its cue.

import { cueKey, isCueCase, opensParenthetical } from './pdfPatterns';
import type { SpeechPart } from './pdfFountainWriter';
import type { LineSegment, PageGeometry, PdfLine } from './pdfTypes';

export interface DualSpeech {
  cue: string;
  parts: SpeechPart[];
}

/** Least distance between the two cues of a side-by-side pair. */
const LEAST_CUE_DISTANCE = 90;

const looksLikeCue = (segment: LineSegment) =>
  segment.text.length <= 60 && isCueCase(cueKey(segment.text) || segment.text);

/** The two cues, when the line is a cue row of side-by-side speeches. */
export function dualCues(line: PdfLine, geometry: PageGeometry): [LineSegment, LineSegment] | null {
  if (line.segments.length !== 2) return null;
  const [left, right] = line.segments;
  if (left.x <= geometry.leftMargin + 18 || right.x - left.x < LEAST_CUE_DISTANCE) return null;
  return looksLikeCue(left) && looksLikeCue(right) ? [left, right] : null;
}

function addLine(parts: SpeechPart[], text: string): void {
  const last = parts[parts.length - 1];
  if (last?.kind === 'parenthetical' && last.text.split('(').length > last.text.split(')').length) {
    last.text += ` ${text}`;
  } else if (opensParenthetical(text)) parts.push({ kind: 'parenthetical', text });
  else if (last?.kind === 'dialogue') last.text += ` ${text}`;
  else parts.push({ kind: 'dialogue', text });
}

/**
 * Reads the pair whose cue row is `lines[start]`: the lines directly under it, up to the next
 * empty line or page, each stretch going to the column it stands in. Answers the two speeches
 * and the index of the first line after them.
 */
export function readDualSpeeches(
  lines: readonly PdfLine[],
  start: number,
  cues: [LineSegment, LineSegment],
  isAfterBlank: (line: PdfLine) => boolean,
): { left: DualSpeech; right: DualSpeech; end: number } {
  const [leftCue, rightCue] = cues;
  const boundary = (leftCue.x + rightCue.x) / 2;
  const left: DualSpeech = { cue: leftCue.text, parts: [] };
  const right: DualSpeech = { cue: rightCue.text, parts: [] };
  let end = start + 1;
  for (; end < lines.length; end++) {
    const line = lines[end];
    if (line.page !== lines[start].page || isAfterBlank(line)) break;
    for (const segment of line.segments) addLine(segment.x < boundary ? left.parts : right.parts, segment.text);
  }
  return { left, right, end };
}
