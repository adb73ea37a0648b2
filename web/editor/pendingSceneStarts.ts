// Scene starts on lines the classification steps have not reached yet: below a large edit, or far
// down a long script just opened. A line after a blank line outside a boneyard is a heading or not
// by its own text; a line that would be a heading after any other line might be dialogue instead.
// So scene starts are counted from the classified lines down only while every heading-like line
// is certain, and past the first uncertain one no number is drawn until the steps reach it.

import type { Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../screenplay/classifier';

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

/** Whether `text`'s first character past spaces can begin a heading ("INT.", "EXT.", "EST.", "I/E", or a forced "."). */
function mayBeHeading(text: string): boolean {
  const first = text.trimStart().charCodeAt(0);
  // . E I e i
  return first === 46 || first === 69 || first === 73 || first === 101 || first === 105;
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
    const trimmed = text.trim();
    if (trimmed.startsWith('/*')) {
      open = trimmed.indexOf('*/', 2) < 0;
      afterBlank = false;
      continue;
    }
    // After a blank line outside a boneyard the classifier stands as at the top of a text. A line
    // that is no heading there is none after any line; one that is may be dialogue after a cue.
    if (mayBeHeading(text) && classifyLine(text, createLineState()) === 'scene-heading') {
      if (!afterBlank) return { line, scenes, open, afterBlank };
      scenes++;
      onStart?.(line, scenes);
    }
    afterBlank = trimmed === '';
  }
  return { line, scenes, open, afterBlank };
}
