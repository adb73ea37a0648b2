// The parsed script's elements as the tokeniser gives them, numbered and tied to lines.

/** Types the tokeniser yields besides title-page keys (which are open-ended). */
export type ScriptTokenType =
  | 'scene_heading'
  | 'scene'
  | 'action'
  | 'shot'
  | 'character'
  | 'parenthetical'
  | 'dialogue'
  | 'lyrics'
  | 'dialogue_begin'
  | 'dialogue_end'
  | 'dual_dialogue_begin'
  | 'dual_dialogue_end'
  | 'transition'
  | 'centered'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'boneyard'
  | 'page_break'
  | 'spaces';

/** One element of the parsed script. Field names are read by the exports. */
export interface ScriptToken {
  /** A `ScriptTokenType`, or a title-page key such as `title` or `draft_date`. */
  type: string;
  text?: string;
  is_title?: boolean;
  scene_number?: string;
  dual?: 'left' | 'right';
  depth?: number;
  /** Only on transitions made by the classifier fallback. */
  transition?: string;
  scene_no?: number;
  line_no?: number;
  /** 0-based line of the writer's text where the token's text begins. */
  source_line?: number;
}
