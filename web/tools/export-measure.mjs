#!/usr/bin/env node
// Runs the export measure (exportMeasure.ts) under the page's own build tool, without a build.
// Usage, from web/:
//   node tools/export-measure.mjs compare <script.fountain...>   both ways' files compared byte for byte
//   node tools/export-measure.mjs largest <script.fountain>       the PDF export of a long script made each way
//        in a process of its own, its resident memory and mappings watched from here every 100 ms
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { runPageTool } from './runPageTool.mjs';

const [command, ...rest] = process.argv.slice(2);

/** Runs one child, watching its resident memory and mapping count; answers its report with their peaks. */
function watched(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [new URL(import.meta.url).pathname, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    let peakRss = 0;
    let peakMaps = 0;
    const timer = setInterval(() => {
      try {
        const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]) / 1024;
        const maps = readFileSync(`/proc/${child.pid}/maps`, 'utf8').split('\n').length - 1;
        peakRss = Math.max(peakRss, rss);
        peakMaps = Math.max(peakMaps, maps);
      } catch {}
    }, 100);
    child.on('exit', (code) => {
      clearInterval(timer);
      if (code !== 0) return reject(new Error(`child ${args.join(' ')} ended ${code}`));
      const report = JSON.parse(out.trim().split('\n').pop());
      resolve({ ...report, peakRssMB: Math.round(peakRss), peakMappings: peakMaps });
    });
  });
}

if (command === 'largest') {
  const [script] = rest;
  await runPageTool('/tools/exportMeasure.ts', ['tokens', script]);
  for (const mode of ['text', 'parse']) console.log(JSON.stringify(await watched(['child', mode, script, `${script}.${mode}.pdf`])));
  const same = Buffer.compare(readFileSync(`${script}.text.pdf`), readFileSync(`${script}.parse.pdf`)) === 0;
  console.log(`the two PDFs are ${same ? 'the same, byte for byte' : 'DIFFERENT'}`);
} else {
  await runPageTool('/tools/exportMeasure.ts', [command, ...rest]);
}
