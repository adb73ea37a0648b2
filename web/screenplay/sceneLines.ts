// Where each scene starts in the writer's text, worked out here for the scene list and the editor's
// scene numbers alike: scene N starts on the N-th line the line classifier calls a scene heading.
// The editor's cue rule never turns a line into a heading or out of one, so the kinds of one running
// classification and the editor's own kinds put every scene on the same line.

import { classifyLine, createLineState } from './classifier';
import type { LineKind } from './lineTypes';

/** A scene's first line. */
export interface SceneStart {
  /** 0-based line of the writer's text. */
  index: number;
  /** The scene's number: 1 for the first. */
  sceneNo: number;
}

export function startsScene(kind: LineKind): boolean {
  return kind === 'scene-heading';
}

/**
 * The scene starts among `kinds`, the kinds of the lines from `firstIndex` on, numbered on from
 * `startsBefore` scenes above them.
 */
export function* sceneStarts(kinds: Iterable<LineKind>, firstIndex = 0, startsBefore = 0): Generator<SceneStart> {
  let index = firstIndex;
  let sceneNo = startsBefore;
  for (const kind of kinds) {
    if (startsScene(kind)) yield { index, sceneNo: ++sceneNo };
    index++;
  }
}

/** The kinds of `lines` by one running classification, as the scene starts need them. */
export function* runningKinds(lines: Iterable<string>): Generator<LineKind> {
  const state = createLineState();
  for (const line of lines) yield classifyLine(line, state);
}
