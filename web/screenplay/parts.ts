// Reading parts for a table read: each character's speeches, or the stage
// directions, and the short texts that name a selection of them.

import { classifyCueGroup, countCast, normalizeCue } from './cast';
import type { DialogueUnit, ScriptBlock } from './blockTypes';
import type { PartResolver, ReadingPart } from './partTypes';
import type { ScriptToken } from './tokenTypes';

export const DIRECTIONS_PART_ID = '@directions';
export const MAX_HIGHLIGHT_PARTS = 40;

const DIRECTIONS_LABEL = 'Stage directions';
const DIRECTION_TYPES = new Set(['scene_heading', 'scene', 'action', 'transition', 'shot']);
/** A selection of more parts than this is described by its count. */
const MAX_NAMED_PARTS = 3;

function speechesOf(block: ScriptBlock): DialogueUnit[] {
  if (block.kind === 'dialogue') return [block.unit];
  if (block.kind === 'dual_dialogue') return [...block.columns[0], ...block.columns[1]];
  return [];
}

function isDirection(block: ScriptBlock): boolean {
  return block.kind === 'element' && DIRECTION_TYPES.has(block.token.type);
}

export function createPartResolver(blocks: readonly ScriptBlock[]): PartResolver {
  const cues: ScriptToken[] = [];
  for (const block of blocks) {
    for (const unit of speechesOf(block)) if (unit.character?.text) cues.push(unit.character);
  }
  const persons = new Set(
    countCast(cues)
      .filter((member) => member.kind === 'person')
      .map((member) => normalizeCue(member.name)),
  );
  const byCue = new Map<string, string[]>();

  const resolve = (cueText: string): string[] => {
    const name = normalizeCue(cueText);
    if (!name) return [];
    if (persons.has(name)) return [name];
    const group = classifyCueGroup(name, persons);
    return group.kind === 'group' && group.members.length > 0 ? group.members : [name];
  };

  return {
    ofUnit(unit: DialogueUnit): string[] {
      const cueText = unit.character?.text;
      if (!cueText) return [];
      let ids = byCue.get(cueText);
      if (!ids) {
        ids = resolve(cueText);
        byCue.set(cueText, ids);
      }
      return ids;
    },
  };
}

export function blockParts(block: ScriptBlock, resolver: PartResolver): string[] {
  if (block.kind === 'element') return isDirection(block) ? [DIRECTIONS_PART_ID] : [];
  return uniqueParts(speechesOf(block).flatMap((unit) => resolver.ofUnit(unit)));
}

export function listReadingParts(blocks: readonly ScriptBlock[]): ReadingPart[] {
  const resolver = createPartResolver(blocks);
  let directions = 0;
  const counts = new Map<string, number>();
  for (const block of blocks) {
    if (isDirection(block)) directions++;
    for (const unit of speechesOf(block)) {
      for (const id of resolver.ofUnit(unit)) counts.set(id, (counts.get(id) ?? 0) + 1);
    }
  }
  // Sorting is stable, so ties keep the order in which the parts first spoke.
  const characters = [...counts].sort((a, b) => b[1] - a[1]);
  return [
    { id: DIRECTIONS_PART_ID, label: DIRECTIONS_LABEL, lineCount: directions },
    ...characters.map(([id, lineCount]) => ({ id, label: partLabel(id), lineCount })),
  ];
}

export function partLabel(id: string): string {
  return id === DIRECTIONS_PART_ID ? DIRECTIONS_LABEL : id;
}

export function uniqueParts(ids: readonly string[] | null | undefined): string[] {
  return [...new Set((ids ?? []).filter((id) => id !== ''))];
}

export function describeParts(
  ids: readonly string[] | null | undefined,
  transform: (label: string) => string = (label) => label,
): string {
  const unique = uniqueParts(ids);
  if (unique.length === 0) return '';
  if (unique.length > MAX_NAMED_PARTS) return `${unique.length} parts`;
  return unique
    .map((id) => transform(partLabel(id)))
    .filter((label) => label !== '')
    .join(', ');
}

const FILE_NAME_UNSAFE = /[/\\:*?"<>|]/g;

export function partsFileSuffix(ids: readonly string[] | null | undefined): string {
  const description = describeParts(ids, (label) => label.replace(FILE_NAME_UNSAFE, '').trim());
  return description ? ` - ${description}` : '';
}
