// Small text rules of screenplay typing: what a line says without its markup, and whether a text
// reads as a given element to both the line classifier and the Fountain parser.

import { classifyLine, createLineState } from '../screenplay/classifier';
import { parseFountainDocument } from '../screenplay/parse';
import type { LineKind } from '../screenplay/lineTypes';

/** The line kinds Tab and Shift-Tab cycle through, in Tab's order. */
export const ELEMENT_CYCLE = ['action', 'character', 'scene-heading', 'transition'] as const;
export type CycleKind = (typeof ELEMENT_CYCLE)[number];

const TOKEN_TYPE: Readonly<Record<CycleKind, string>> = {
  action: 'action',
  character: 'character',
  'scene-heading': 'scene_heading',
  transition: 'transition',
};

export function isCycleKind(kind: LineKind): kind is CycleKind {
  return (ELEMENT_CYCLE as readonly string[]).includes(kind);
}

/** The text without its forcing mark: trimmed, no leading "!", "@" or ">" (with the spaces after
 * it), no leading "." unless another follows, trimmed again. */
export function plainLineText(text: string): string {
  return text
    .trim()
    .replace(/^[!@>]\s*/, '')
    .replace(/^\.(?!\.)/, '')
    .trim();
}

export function readsAs(text: string, kind: CycleKind): boolean {
  if (classifyLine(text, createLineState('empty')) !== kind) return false;
  // A cue only reads as one to the parser when a speech follows it.
  const source = kind === 'character' ? `${text}\nHello.` : text;
  const first = parseFountainDocument(source).tokens.find((token) => token.type !== 'dialogue_begin');
  return first?.type === TOKEN_TYPE[kind];
}

export function makeCue(text: string): string {
  const upper = text.toUpperCase();
  return readsAs(upper, 'character') ? upper : `@${upper}`;
}

/** The text written as `kind`, with the forcing mark only where the plain form would read otherwise. */
export function elementCandidate(plain: string, kind: CycleKind): string {
  switch (kind) {
    case 'action':
      return readsAs(plain, 'action') ? plain : `!${plain}`;
    case 'character':
      return makeCue(plain);
    case 'scene-heading': {
      const upper = plain.toUpperCase();
      return readsAs(upper, 'scene-heading') ? upper : `.${upper}`;
    }
    case 'transition': {
      const upper = plain.toUpperCase();
      return readsAs(upper, 'transition') ? upper : `> ${upper}`;
    }
  }
}
