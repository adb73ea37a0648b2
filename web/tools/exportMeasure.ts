// The PDF and Final Draft exports made from the text (parsed in the export's worker) and from the
// editor's own parse (packed tokens, as the derivation worker sends them), side by side.
//   compare <files...>   the files of both ways byte for byte (the PDF's dates held still)
//   child <text|parse> <script> <out>   one export of the 16 MiB script in this process alone,
//                        its phases timed; the caller watches its memory and mappings
import { readFileSync, writeFileSync } from 'node:fs';
import v8 from 'node:v8';
import { createDerivationHandler, type DerivationReply } from '../screenplay/derivationProtocol';
import { parseOfSource, type ParsedSource } from '../screenplay/convert/scriptSource';
import { fdxFileOf } from '../screenplay/convert/fdxExportWorker';
import { parsePdfScript, renderParsedPdf } from '../screenplay/pages/pdfExport';
import { diskFonts } from '../screenplay/pages/testing/diskFonts';

const RealDate = Date;
/** The PDF's dates held still, so two files of one script compare byte for byte. */
function holdDates(): void {
  globalThis.Date = class extends RealDate {
    constructor(...args: unknown[]) {
      if (args.length === 0) super('2026-03-01T10:00:00Z');
      else super(...(args as [string]));
    }
  } as DateConstructor;
}

/** The derivation worker's answer for `text`: its packed tokens and parse error. */
export function derivedParse(text: string): ParsedSource {
  let error: string | null = null;
  let parsed: ParsedSource | null = null;
  const handle = createDerivationHandler((reply: DerivationReply) => {
    if (reply.kind === 'derived') error = reply.error;
    if (reply.kind === 'tokens') parsed = { tokens: reply.tokens, error };
    if (reply.kind === 'failed') throw new Error(reply.message);
  });
  handle({ kind: 'derive', id: 1, text });
  return structuredClone(parsed!);
}

const same = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));

async function compare(files: string[]): Promise<void> {
  holdDates();
  const fonts = diskFonts();
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    const parsed = derivedParse(text);
    const results: string[] = [];
    for (const highlightParts of [undefined, ['MARA', 'BEN']]) {
      const fromText = await renderParsedPdf(() => parsePdfScript(text), 'Pilot', fonts, { highlightParts });
      const fromParse = await renderParsedPdf(() => parseOfSource(parsed, parsePdfScript), 'Pilot', fonts, { highlightParts });
      results.push(`pdf${highlightParts ? '+parts' : ''} ${same(fromText.bytes, fromParse.bytes) && fromText.warning === fromParse.warning ? 'same' : 'DIFFERENT'} (${fromText.bytes.length} bytes)`);
    }
    const fdxText = fdxFileOf({ slices: [text] });
    const fdxParse = fdxFileOf(parsed);
    results.push(`fdx ${same(fdxText.bytes, fdxParse.bytes) && fdxText.warning === fdxParse.warning ? 'same' : 'DIFFERENT'} (${fdxText.bytes.length} bytes)`);
    console.log(`${file.split('/').pop()}: ${results.join(', ')}`);
  }
}

async function child(mode: string, scriptFile: string, out: string): Promise<void> {
  holdDates();
  const fonts = diskFonts();
  const text = readFileSync(scriptFile, 'utf8');
  const source: ParsedSource | null = mode === 'parse' ? (v8.deserialize(readFileSync(`${scriptFile}.tokens`)) as ParsedSource) : null;
  const marks: Record<string, number> = {};
  const started = performance.now();
  let tookSource = 0;
  const rendered = await renderParsedPdf(
    () => {
      const parse = source ? parseOfSource(source, parsePdfScript) : parsePdfScript(text);
      tookSource = performance.now() - started;
      return parse;
    },
    'The Largest Night',
    fonts,
  );
  marks[source ? 'unpack tokens' : 'parse'] = tookSource;
  marks['lay out and draw'] = performance.now() - started - tookSource;
  writeFileSync(out, rendered.bytes);
  console.log(JSON.stringify({ mode, marks, bytes: rendered.bytes.length, heapPeakMB: v8.getHeapStatistics().peak_malloced_memory / 1048576 }));
}

export async function main(args: string[]): Promise<void> {
  const [command, ...rest] = args;
  if (command === 'compare') return compare(rest);
  if (command === 'tokens') {
    // The derivation's packed tokens of a script, written for a child to read as the worker receives them.
    writeFileSync(`${rest[0]}.tokens`, v8.serialize(derivedParse(readFileSync(rest[0], 'utf8'))));
    return;
  }
  if (command === 'child') return child(rest[0], rest[1], rest[2]);
  throw new Error(`unknown command ${command}`);
}
