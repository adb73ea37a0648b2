// The script an export's worker works from: the editor's own parse when it is of the text being
// exported, so the worker need not parse a long script again, else the text itself, in slices.

import { tokenTransferables } from '../derivationProtocol';
import { unpackTokens, type PackedTokens } from '../packedTokens';
import type { ScriptToken } from '../tokenTypes';
import { joinSlices, sliceBuffers, slicesUnmoved, type TextSlice } from './textSlices';

/** The derivation's packed tokens (a copy the worker may keep) and its parse error. */
export interface ParsedSource {
  tokens: PackedTokens;
  error: string | null;
}

export type ScriptSource = { slices: readonly TextSlice[] } | ParsedSource;

/** The parse an export draws from: its tokens and whether it parsed cleanly. */
export interface SourceParse {
  tokens: ScriptToken[];
  error: string | null;
}

/** The buffers to move with the source rather than copy. */
export function sourceTransfer(source: ScriptSource): ArrayBuffer[] {
  return 'slices' in source ? sliceBuffers(source.slices) : tokenTransferables(source.tokens);
}

/** Whether the source can still be read here: moved buffers are left empty. */
export function sourceUnmoved(source: ScriptSource): boolean {
  if ('slices' in source) return slicesUnmoved(source.slices);
  return tokenTransferables(source.tokens).every((buffer) => buffer.byteLength > 0) || source.tokens.shapeOf.length === 0;
}

/** The tokens of the source: unpacked, or `parse` of the joined text. */
export function parseOfSource(source: ScriptSource, parse: (text: string) => SourceParse): SourceParse {
  if ('slices' in source) return parse(joinSlices(source.slices));
  return { tokens: unpackTokens(source.tokens), error: source.error };
}
