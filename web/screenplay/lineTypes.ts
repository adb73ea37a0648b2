// What a line of Fountain text is, and the running state of one classification pass.

/** What one line of Fountain text is, as the editor and the quick views see it. */
export type LineKind =
  | 'scene-heading'
  | 'transition'
  | 'character'
  | 'parenthetical'
  | 'dialogue'
  | 'lyrics'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'boneyard'
  | 'action'
  | 'empty';

/** Running state of one classification pass, owned and handed in by the caller. */
export interface LineState {
  previousKind: LineKind;
  insideBoneyard: boolean;
  /** The line before was a kept blank line inside action: this one carries the action on. */
  actionRunsOn: boolean;
  /** The line before was a lyric sung in a speech: this one carries the speech on. */
  speechRunsOn: boolean;
  /** A note opened by "[[" at a line's start runs on: its paragraph has not closed it with "]]" yet. */
  insideNote: boolean;
  /** The line before holds a lower-case letter a-z: a heading directly under it in action is that action's. */
  lowerCaseAbove: boolean;
}

export interface DualMarkerResult {
  text: string;
  dual: boolean;
}
