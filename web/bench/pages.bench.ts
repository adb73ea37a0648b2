// @vitest-environment node
import { bench, describe } from 'vitest';
import { groupScriptBlocks } from '../screenplay/scriptModel';
import { paginate } from '../screenplay/pages/paginate';
import { renderScriptPdf } from '../screenplay/pages/pdfExport';
import { diskFonts } from '../screenplay/pages/testing/diskFonts';
import { parseFountainDocument } from '../screenplay/parse';
import { longScript } from '../screenplay/testing/longScript';

// The long script lays out to 120 pages; four times over to 480. Cost should grow linearly.
const once = longScript();
const fourTimes = [once, once, once, once].join('\n\n');
const blocksOnce = groupScriptBlocks(parseFountainDocument(once).tokens);
const blocksFourTimes = groupScriptBlocks(parseFountainDocument(fourTimes).tokens);
const fonts = diskFonts();
const highlightParts = ['MARA', '@directions'];

describe('paginate', () => {
  bench('120 pages', () => {
    paginate(blocksOnce);
  });
  bench('480 pages', () => {
    paginate(blocksFourTimes);
  });
});

describe('renderScriptPdf, two parts highlighted', () => {
  bench(
    '120 pages',
    async () => {
      await renderScriptPdf(once, 'The Long Night', fonts, { highlightParts });
    },
    { iterations: 5, time: 0 },
  );
  bench(
    '480 pages',
    async () => {
      await renderScriptPdf(fourTimes, 'The Long Night', fonts, { highlightParts });
    },
    { iterations: 3, time: 0 },
  );
});
