// What a line of a printed screenplay is, from where it stands and how it reads.

import { isRightAligned } from './pdfGeometry';
import { cueKey, isAllCaps, isNear, MORE, SCENE_HEADING_START, TRANSITION_END, TRANSITION_START } from './pdfPatterns';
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
  | 'unknown';

export interface LineContext {
  geometry: PageGeometry;
  pageWidth: number;
  unitOpen: boolean;
  /** After an empty line, or first on a new page. */
  afterBlank: boolean;
  next: PdfLine | null;
}

const INDENT_STEP = 18;
const CENTRING_TOLERANCE = 24;

function isCue(line: PdfLine, { geometry, next }: LineContext): boolean {
  const key = cueKey(line.text);
  if (!isAllCaps(key || line.text) || line.text.length > 60) return false;
  if (!next || next.isArtifact || next.page !== line.page) return false;
  return isNear(next.x, geometry.dialogueIndent) || isNear(next.x, geometry.parentheticalIndent) || next.text.startsWith('(');
}

export function classifyPdfLine(line: PdfLine, context: LineContext): PdfLineKind {
  const { geometry, unitOpen } = context;
  const { text, x } = line;
  if (MORE.test(text)) return 'more';
  if (SCENE_HEADING_START.test(text) && isNear(x, geometry.leftMargin, 12)) return 'scene_heading';
  if (isAllCaps(text) && (isRightAligned(line, geometry) || (TRANSITION_START.test(text) && TRANSITION_END.test(text)))) {
    return 'transition';
  }
  if (text.startsWith('(') && (isNear(x, geometry.parentheticalIndent) || (unitOpen && x > geometry.leftMargin + INDENT_STEP))) {
    return 'parenthetical';
  }
  if (isNear(x, geometry.characterIndent) && isCue(line, context)) return 'character';
  if (isNear(x, geometry.dialogueIndent)) return unitOpen ? 'dialogue' : 'unknown';
  if (isNear(x, geometry.leftMargin)) return 'action';
  const middle = (line.x + line.right) / 2;
  if ((!unitOpen || context.afterBlank) && x > geometry.leftMargin + INDENT_STEP && Math.abs(middle - context.pageWidth / 2) <= CENTRING_TOLERANCE) {
    return 'centered';
  }
  return 'unknown';
}
