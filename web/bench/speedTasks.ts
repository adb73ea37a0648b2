// The page's own work that the speed benchmark times under Node, bundled on its own by the
// benchmark (tests/e2e/bench/speed.mjs): parsing against the tokeniser library's own parse, the
// long script's page count, and a whole PDF export written to a file.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Fountain } from 'fountain-js';
import { groupScriptBlocks } from '../screenplay/scriptModel';
import { paginate } from '../screenplay/pages/paginate';
import { renderScriptPdf } from '../screenplay/pages/pdfExport';
import { SCREENPLAY_FONT_FILES, type ScreenplayFonts } from '../screenplay/pages/screenplayFonts';
import { parseFountainDocument } from '../screenplay/parse';
import { longScript } from '../screenplay/testing/longScript';

export { longScript };

export function pageCount(text: string): number {
  return paginate(groupScriptBlocks(parseFountainDocument(text).tokens)).pageCount;
}

function timed(work: () => unknown): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

/** The source line (1-based) of each scene's heading, in the scene list's order. */
export function sceneLines(text: string): number[] {
  return parseFountainDocument(text).scenes.map((scene) => scene.lineNumber);
}

/** One timing of our parse alone; milliseconds. */
export function parseOursOnce(text: string): number {
  return timed(() => parseFountainDocument(text));
}

/** One timing each of our parse and the library's own, in alternating order; milliseconds. */
export function parseOnce(text: string, ourFirst: boolean): { ours: number; library: number } {
  const ours = () => timed(() => parseFountainDocument(text));
  const library = () => timed(() => new Fountain().parse(text, true));
  if (ourFirst) {
    const o = ours();
    return { ours: o, library: library() };
  }
  const l = library();
  return { ours: ours(), library: l };
}

export async function exportPdf(fontFolder: string, source: string, target: string): Promise<void> {
  const read = (file: string) => new Uint8Array(readFileSync(path.join(fontFolder, file)));
  const fonts: ScreenplayFonts = {
    regular: read(SCREENPLAY_FONT_FILES.regular),
    bold: read(SCREENPLAY_FONT_FILES.bold),
    italic: read(SCREENPLAY_FONT_FILES.italic),
    boldItalic: read(SCREENPLAY_FONT_FILES.boldItalic),
  };
  const rendered = await renderScriptPdf(readFileSync(source, 'utf8'), 'The Long Night', fonts);
  writeFileSync(target, rendered.bytes);
}
