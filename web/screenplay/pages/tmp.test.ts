// @vitest-environment node
import { it } from 'vitest';
import { longScript } from '../../bench/screenplayFixture';
import { parseFountainDocument } from '../parse';
import { groupScriptBlocks } from '../document';
import { paginate } from './paginate';
import { writeLayoutPdf } from './pdfWriter';
import { diskFonts } from './testing/diskFonts';
it('x', async () => {
  const t = longScript(); const f = [t,t,t,t].join('\n\n');
  const b1 = groupScriptBlocks(parseFountainDocument(t).tokens); const b4 = groupScriptBlocks(parseFountainDocument(f).tokens);
  for (let r = 0; r < 3; r++) {
    let s = performance.now(); for (let i = 0; i < 20; i++) paginate(b1); const a = (performance.now() - s) / 20;
    s = performance.now(); for (let i = 0; i < 5; i++) paginate(b4); const c = (performance.now() - s) / 5;
    console.log('PAG', a.toFixed(1), c.toFixed(1));
  }
  const fonts = diskFonts(); const l1 = paginate(b1); const l4 = paginate(b4);
  for (let r = 0; r < 2; r++) {
    let s = performance.now(); await writeLayoutPdf(l1, {title:'t',creator:'c',producer:'p',creationDate:new Date()}, fonts, ['MARA']); const a = performance.now() - s;
    s = performance.now(); await writeLayoutPdf(l4, {title:'t',creator:'c',producer:'p',creationDate:new Date()}, fonts, ['MARA']); const c = performance.now() - s;
    console.log('PDF', a.toFixed(0), c.toFixed(0));
  }
  let s = performance.now(); parseFountainDocument(t); console.log('PARSE1', (performance.now()-s).toFixed(0)); s = performance.now(); parseFountainDocument(f); console.log('PARSE4', (performance.now()-s).toFixed(0));
}, 120000);
