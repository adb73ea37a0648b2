// Builds the editor's check and benchmark pages the way the program's page is built.

import { fileURLToPath } from 'node:url';
import { checkPageConfig } from '../shared/checkPageConfig.js';

export default checkPageConfig({
  outDir: 'dist-editor-pages',
  inputs: {
    checks: fileURLToPath(new URL('./index.html', import.meta.url)),
    bench: fileURLToPath(new URL('./bench.html', import.meta.url)),
    plain: fileURLToPath(new URL('./plain.html', import.meta.url)),
    largest: fileURLToPath(new URL('./largest.html', import.meta.url)),
  },
});
