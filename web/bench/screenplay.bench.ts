import { bench, describe } from 'vitest';
import { buildBreakdown } from '../screenplay/cast';
import { groupScriptBlocks } from '../screenplay/scriptModel';
import { indexLocations } from '../screenplay/locations';
import { parseFountainDocument } from '../screenplay/parse';
import { listReadingParts } from '../screenplay/parts';
import { longScript } from '../screenplay/testing/longScript';

// The same script once (about 120 pages), four times and sixteen times over.
// Per copy, the larger texts cost somewhat more than the single one while
// their working set outgrows the young heap, then stay level: 480 to 1920
// pages should take about four times as long.
const once = longScript();
const fourTimes = [once, once, once, once].join('\n\n');
const sixteenTimes = [fourTimes, fourTimes, fourTimes, fourTimes].join('\n\n');

describe('parseFountainDocument', () => {
  bench('120 pages', () => {
    parseFountainDocument(once);
  });
  bench('480 pages', () => {
    parseFountainDocument(fourTimes);
  });
  bench('1920 pages', () => {
    parseFountainDocument(sixteenTimes);
  });
});

const parsedOnce = parseFountainDocument(once);
const parsedFourTimes = parseFountainDocument(fourTimes);

function deriveModel(parsed: ReturnType<typeof parseFountainDocument>): void {
  const { blocks } = groupScriptBlocks(parsed.tokens);
  buildBreakdown(parsed.tokens);
  listReadingParts(blocks);
  indexLocations(parsed.scenes);
}

describe('blocks, breakdown, parts and locations', () => {
  bench('120 pages', () => deriveModel(parsedOnce));
  bench('480 pages', () => deriveModel(parsedFourTimes));
});
