#!/usr/bin/env node
// Runs the agreement measure (agreementFigures.ts) under the page's own build tool, without a build.
// Usage, from web/: node tools/agreement-figures.mjs <folder of .fountain scripts> [--seed 7] [--scripts 1000] [--lines 30] [--context 2]
import { runPageTool } from './runPageTool.mjs';

await runPageTool('/tools/agreementFigures.ts', process.argv.slice(2));
