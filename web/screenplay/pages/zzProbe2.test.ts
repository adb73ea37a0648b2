// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { it } from 'vitest';
import { renderScriptPdf } from './pdfExport';
import { diskFonts } from './testing/diskFonts';
it('probe', async () => {
  const script = 'שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.\n\nשרה\nשלום לכולם, אני Mara והגעתי מ-London לפני 3 ימים.\n';
  const { bytes } = await renderScriptPdf(script, 'x', diskFonts());
  console.log(execFileSync('pdftotext', ['-bbox', '-', '-'], { input: Buffer.from(bytes), encoding: 'utf8' }).split('\n').filter(l=>l.includes('word')).join('\n'));
});
