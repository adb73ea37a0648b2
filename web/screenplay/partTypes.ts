// Reading parts: a character's lines, or the stage directions.

import type { DialogueUnit } from './blockTypes';

export interface ReadingPart {
  id: string;
  label: string;
  lineCount: number;
}

export interface PartResolver {
  ofUnit: (unit: DialogueUnit) => string[];
}
