// A script's blocks read from its packed tokens a stretch of scenes at a time, so an export of the
// longest script never holds its tokens as objects all at once: as objects they are some hundreds
// of MB in the export's worker, whose memory the page's process carries (and its memory poll walks).

import type { DialogueUnit, ScriptBlock, TitlePage } from '../blockTypes';
import { createPartResolver } from '../parts';
import type { PartResolver } from '../partTypes';
import { PackedTokenReader, shapeValue, type PackedTokens } from '../packedTokens';
import { groupScriptBlocks } from '../scriptModel';

/** Tokens made into objects at once, at least: a stretch ends at the first scene heading after them. */
export const TOKENS_PER_STRETCH = 20000;

function isHeading(type: unknown): boolean {
  return type === 'scene_heading' || type === 'scene';
}

/**
 * Where each stretch starts: at index 0, then at scene headings where grouping the whole list would
 * stand between two blocks, so grouping each stretch alone gives the same blocks: after the last
 * title field and outside an open speech group (a dual group never takes in a heading).
 */
export function stretchStarts(packed: PackedTokens, perStretch = TOKENS_PER_STRETCH): number[] {
  const { shapes, shapeOf } = packed;
  const types = shapes.map((shape) => shapeValue(shape, 'type'));
  const titles = shapes.map((shape) => shapeValue(shape, 'is_title') === true);
  let lastTitle = -1;
  for (let at = 0; at < shapeOf.length; at++) if (titles[shapeOf[at]]) lastTitle = at;
  const starts = [0];
  let speechOpen = false;
  for (let at = 0; at < shapeOf.length; at++) {
    const type = types[shapeOf[at]];
    if (type === 'dialogue_begin') speechOpen = true;
    else if (type === 'dialogue_end') speechOpen = false;
    else if (!speechOpen && at > lastTitle && at - starts[starts.length - 1] >= perStretch && isHeading(type)) starts.push(at);
  }
  return starts;
}

/** A script to be read block by block from its packed tokens, as often as it is laid out. */
export interface PackedScript {
  titlePage: TitlePage | null;
  /** The blocks of the whole script in order, as `groupScriptBlocks` of every token gives them. */
  blocks(): Iterable<ScriptBlock>;
}

export function packedScript(packed: PackedTokens, perStretch = TOKENS_PER_STRETCH): PackedScript {
  const starts = stretchStarts(packed, perStretch);
  const count = packed.shapeOf.length;
  const first = groupScriptBlocks(new PackedTokenReader(packed).readTo(starts[1] ?? count));
  return {
    titlePage: first.titlePage,
    *blocks() {
      const reader = new PackedTokenReader(packed);
      for (let index = 0; index < starts.length; index++) {
        // Each stretch's tokens and blocks go once the next stretch is read.
        const { blocks } = groupScriptBlocks(reader.readTo(starts[index + 1] ?? count));
        yield* blocks;
      }
    },
  };
}

/**
 * The reading parts of a script whose blocks come one at a time: only each speech's cue is kept,
 * which is all the parts are worked out from.
 */
export function partResolverOf(blocks: Iterable<ScriptBlock>): PartResolver {
  const cues: ScriptBlock[] = [];
  const keep = (unit: DialogueUnit) => {
    if (unit.character) cues.push({ kind: 'dialogue', unit: { character: unit.character, characterName: '', extension: null, parts: [], tokens: [] } });
  };
  for (const block of blocks) {
    if (block.kind === 'dialogue') keep(block.unit);
    else if (block.kind === 'dual_dialogue') for (const unit of [...block.columns[0], ...block.columns[1]]) keep(unit);
  }
  return createPartResolver(cues);
}
