// Builds the read view's check page the way the program's page is built.

import { fileURLToPath } from 'node:url';
import { checkPageConfig } from '../shared/checkPageConfig.js';

export default checkPageConfig({
  outDir: 'dist-read-pages',
  inputs: { checks: fileURLToPath(new URL('./index.html', import.meta.url)) },
  // The check page bundles the PDF writer and its fonts library in one piece on purpose.
  chunkSizeWarningLimit: 4096,
});
