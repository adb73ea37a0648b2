// Scene starts on lines the classification steps have not reached yet: below a large edit, or far
// down a long script just opened. A line after a blank line outside a boneyard is a heading or not
// by its own text; a line that would be a heading after any other line might be dialogue instead.
// So scene starts are counted from the classified lines down only while every heading-like line
// is certain, and past the first uncertain one no number is drawn until the steps reach it.

import type { Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../screenplay/classifier';
import { isSpace } from '../screenplay/textFigures';

/** The count at the start of a line, as certain as the lines above it allow. */
export interface SceneCount {
  /** 0-based line the count is at. */
  line: number;
  /** Scene starts above `line`. */
  scenes: number;
  /** Whether a boneyard is open where `line` starts. */
  open: boolean;
  /** Whether the line before `line` is blank and outside a boneyard. */
  afterBlank: boolean;
}

/** The first character of `text` past white space, as a code, or -1 for a blank line. */
function firstCharacter(text: string): number {
  for (let at = 0; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (!isSpace(code)) return code;
  }
  return -1;
}

const SLASH = 47;
const STAR = 42;
/** First characters a heading can have: "INT.", "EXT.", "EST.", "I/E" in any case, or a forced ".". */
const HEADING_FIRST = new Set([46, 69, 73, 101, 105]);
/** Second characters after an I or E: "INT", "EXT", "EST", "I/E", "I./E" in any case. */
const HEADING_SECOND = new Set([78, 110, 88, 120, 83, 115, 47, 46]);

/** Whether `text`, whose first character past white space is `first`, can be a heading at all: most lines are turned away here. */
function mayBeHeading(text: string, first: number): boolean {
  if (!HEADING_FIRST.has(first)) return false;
  if (first === 46) return true;
  return HEADING_SECOND.has(text.trimStart().charCodeAt(1));
}

/**
 * Walks lines from `count.line` up to `end` (exclusive), calling `onStart` with each scene start
 * and its number. Answers the count at `end`, or at the first line that might or might not start a
 * scene, where it stops.
 */
export function countSceneStarts(doc: Text, count: SceneCount, end: number, onStart?: (line: number, sceneNo: number) => void): SceneCount {
  let { scenes, open, afterBlank } = count;
  let line = count.line;
  if (line >= end) return count;
  const lines = doc.iterLines(line + 1, end + 1);
  for (let next = lines.next(); !next.done; next = lines.next(), line++) {
    const text = next.value;
    if (open) {
      if (text.includes('*/')) open = false;
      afterBlank = false;
      continue;
    }
    const first = firstCharacter(text);
    if (first === SLASH && text.trimStart().charCodeAt(1) === STAR) {
      open = text.trim().indexOf('*/', 2) < 0;
      afterBlank = false;
      continue;
    }
    // After a blank line outside a boneyard the classifier stands as at the top of a text. A line
    // that is no heading there is none after any line; one that is may be dialogue after a cue.
    if (mayBeHeading(text, first) && classifyLine(text, createLineState()) === 'scene-heading') {
      if (!afterBlank) return { line, scenes, open, afterBlank };
      scenes++;
      onStart?.(line, scenes);
    }
    afterBlank = first < 0;
  }
  return { line, scenes, open, afterBlank };
}
