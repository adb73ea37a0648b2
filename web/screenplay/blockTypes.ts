// The tokens folded into a title page and blocks, one unit per speech.

import type { ScriptToken } from './tokenTypes';

/** One speech: a cue with its parentheticals, dialogue and lyrics. */
export interface DialogueUnit {
  character: ScriptToken | null;
  characterName: string;
  extension: string | null;
  parts: ScriptToken[];
  tokens: ScriptToken[];
}

export interface TitleFieldBlock {
  kind: 'title_field';
  field: string;
  token: ScriptToken;
}

export interface ElementBlock {
  kind: 'element';
  token: ScriptToken;
}

export interface DialogueBlock {
  kind: 'dialogue';
  unit: DialogueUnit;
}

export interface DualDialogueBlock {
  kind: 'dual_dialogue';
  columns: [DialogueUnit[], DialogueUnit[]];
}

export type ScriptBlock = TitleFieldBlock | ElementBlock | DialogueBlock | DualDialogueBlock;

export interface TitlePage {
  title: string | null;
  credit: string | null;
  authors: string[];
  source: string | null;
  draftDate: string | null;
  contact: string | null;
  copyright: string | null;
  revision: string | null;
  notes: string | null;
  rest: Record<string, string>;
}

export interface ScriptBlocks {
  titlePage: TitlePage | null;
  blocks: ScriptBlock[];
}
