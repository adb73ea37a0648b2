// What a line of a printed screenplay is, from where it stands and how it reads.

import { isRightAligned } from './pdfGeometry';
import {
  cueKey,
  DASHED_MORE,
  isAllCaps,
  isCaselessLeftToRight,
  isCueCase,
  isNear,
  matchesTransition,
  MORE,
  opensParenthetical,
  SCENE_HEADING_SHAPE,
  SCENE_HEADING_START,
  TRANSITION_END,
  TRANSITION_START,
} from './pdfPatterns';
import type { PageGeometry, PdfLine } from './pdfTypes';

export type PdfLineKind =
  | 'more'
  | 'scene_heading'
  | 'transition'
  | 'parenthetical'
  | 'character'
  | 'dialogue'
  | 'action'
  | 'centered'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'page_break'
  | 'unknown';

export interface LineContext {
  geometry: PageGeometry;
  pageWidth: number;
  unitOpen: boolean;
  /** After an empty line, or first on a new page. */
  afterBlank: boolean;
  next: PdfLine | null;
  /**
   * Whether the space above the line says a scene opens here (true), says none does (false),
   * or says nothing (null: the script sets headings like other paragraphs, or the line tops a page).
   */
  opensScene: boolean | null;
  /** An empty line, the page's end or nothing follows it. */
  beforeBlank: boolean;
}

const INDENT_STEP = 18;
const CENTRING_TOLERANCE = 24;

export function isCue(line: PdfLine, geometry: PageGeometry, next: PdfLine | null): boolean {
  const key = cueKey(line.text);
  if (!isCueCase(key || line.text) || line.text.length > 60) return false;
  if (!next || next.isArtifact || next.page !== line.page) return false;
  return isNear(next.x, geometry.dialogueIndent) || isNear(next.x, geometry.parentheticalIndent) || opensParenthetical(next.text);
}

/**
 * A scene heading by what it says (the English prefixes) or by where it stands: a line of
 * capitals at the action margin with a scene number beside it or a scene's space above it.
 * A margin number outweighs the space.
 */
function isSceneHeading(line: PdfLine, context: LineContext): boolean {
  if (!isNear(line.x, context.geometry.leftMargin, 12)) return false;
  // Where the script sets every scene apart by its space, a line without it is action even when
  // it begins like a heading (a forced "!INT. ..." line).
  if (SCENE_HEADING_START.test(line.text)) return line.numbered || context.opensScene !== false;
  if (matchesTransition(line.text) || !isCueCase(line.text)) return false;
  if (line.numbered) return true;
  // Space and shape only tell in a script with capitals: in one without case, every line would qualify.
  if (!isAllCaps(line.text)) return false;
  if (context.opensScene === true) return true;
  // Without a number or a scene's space, a paragraph of its own shaped like a heading.
  return context.opensScene !== false && context.afterBlank && context.beforeBlank && SCENE_HEADING_SHAPE.test(line.text);
}

function startsInSpeechColumn(x: number, geometry: PageGeometry): boolean {
  return isNear(x, geometry.dialogueIndent) || isNear(x, geometry.parentheticalIndent) || isNear(x, geometry.characterIndent);
}

export function classifyPdfLine(line: PdfLine, context: LineContext): PdfLineKind {
  const { geometry, unitOpen } = context;
  const { text, x } = line;
  if (MORE.test(text)) return 'more';
  // Only where a page ends with more to come: anywhere else it is the writer's own line.
  if (DASHED_MORE.test(text) && context.next !== null && context.next.page !== line.page) return 'more';
  // A kind the document named outright outweighs anything read from position or form.
  if (line.kind) return line.kind;
  if (isSceneHeading(line, context)) return 'scene_heading';
  // A cue long enough to reach the right edge is still a cue when its speech follows.
  if (isNear(x, geometry.characterIndent) && !matchesTransition(text) && isCue(line, geometry, context.next)) return 'character';
  if (isAllCaps(text) && (isRightAligned(line, geometry) || (TRANSITION_START.test(text) && TRANSITION_END.test(text)))) {
    return 'transition';
  }
  // Without capitals, a line set against the right edge away from the speech columns is a transition ("暗転").
  if (isCaselessLeftToRight(text) && isRightAligned(line, geometry) && !startsInSpeechColumn(x, geometry)) return 'transition';
  if (opensParenthetical(text) && (isNear(x, geometry.parentheticalIndent) || (unitOpen && x > geometry.leftMargin + INDENT_STEP))) {
    return 'parenthetical';
  }
  if (isNear(x, geometry.characterIndent) && isCue(line, geometry, context.next)) return 'character';
  if (isNear(x, geometry.dialogueIndent)) return unitOpen ? 'dialogue' : 'unknown';
  if (isNear(x, geometry.leftMargin)) return 'action';
  const middle = (line.x + line.right) / 2;
  if ((!unitOpen || context.afterBlank) && x > geometry.leftMargin + INDENT_STEP && Math.abs(middle - context.pageWidth / 2) <= CENTRING_TOLERANCE) {
    return 'centered';
  }
  return 'unknown';
}
