import { bench, describe } from 'vitest';
import { buildBreakdown } from '../screenplay/cast';
import { groupScriptBlocks } from '../screenplay/document';
import { indexLocations } from '../screenplay/locations';
import { parseFountainDocument } from '../screenplay/parse';
import { listReadingParts } from '../screenplay/parts';
import { longScript } from './screenplayFixture';

// The same script once (about 120 pages) and four times over: the second
// figure should be about four times the first.
const once = longScript();
const fourTimes = [once, once, once, once].join('\n\n');

describe('parseFountainDocument', () => {
  bench('120 pages', () => {
    parseFountainDocument(once);
  });
  bench('480 pages', () => {
    parseFountainDocument(fourTimes);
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
