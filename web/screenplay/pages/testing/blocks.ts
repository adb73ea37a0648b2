// Small hand-made script blocks for layout tests.

import { emptyTitlePage } from '../../scriptModel';
import type { DialogueBlock, DialogueUnit, DualDialogueBlock, ElementBlock, ScriptBlocks, TitlePage } from '../../blockTypes';
import type { ScriptToken } from '../../tokenTypes';

export function token(type: string, text?: string, sourceLine?: number, extra: Partial<ScriptToken> = {}): ScriptToken {
  const made: ScriptToken = { type, ...extra };
  if (text !== undefined) made.text = text;
  if (sourceLine !== undefined) made.source_line = sourceLine;
  return made;
}

export function element(type: string, text?: string, sourceLine?: number, extra: Partial<ScriptToken> = {}): ElementBlock {
  return { kind: 'element', token: token(type, text, sourceLine, extra) };
}

export const action = (text: string, sourceLine?: number) => element('action', text, sourceLine);
export const heading = (text: string, sceneNo?: number, sourceLine?: number, extra: Partial<ScriptToken> = {}) =>
  element('scene_heading', text, sourceLine, { ...extra, ...(sceneNo === undefined ? {} : { scene_no: sceneNo }) });
export const pageBreak = () => element('page_break');

type SpeechPart = ['parenthetical' | 'dialogue' | 'lyrics', string] | ['parenthetical' | 'dialogue' | 'lyrics', string, number];

export function unit(cue: string | null, parts: SpeechPart[], cueLine?: number): DialogueUnit {
  const character = cue === null ? null : token('character', cue, cueLine);
  const match = cue === null ? null : /^(.*?\S)\s*(\(.*\))$/.exec(cue.trim());
  const partTokens = parts.map(([type, text, line]) => token(type, text, line));
  return {
    character,
    characterName: cue === null ? '' : match ? match[1] : cue.trim(),
    extension: match ? match[2] : null,
    parts: partTokens,
    tokens: character ? [character, ...partTokens] : partTokens,
  };
}

export function speech(cue: string | null, parts: SpeechPart[], cueLine?: number): DialogueBlock {
  return { kind: 'dialogue', unit: unit(cue, parts, cueLine) };
}

export function dual(left: DialogueUnit[], right: DialogueUnit[]): DualDialogueBlock {
  return { kind: 'dual_dialogue', columns: [left, right] };
}

export function script(blocks: ScriptBlocks['blocks'], titlePage: TitlePage | null = null): ScriptBlocks {
  return { titlePage, blocks };
}

export function titlePage(fields: Partial<TitlePage>): TitlePage {
  return { ...emptyTitlePage(), ...fields };
}
