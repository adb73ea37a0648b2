// Builds the import and export check page the way the program's page is built.

import { fileURLToPath } from 'node:url';
import { checkPageConfig } from '../shared/checkPageConfig.js';

export default checkPageConfig({
  outDir: 'dist-convert-pages',
  inputs: { checks: fileURLToPath(new URL('./index.html', import.meta.url)) },
  // The PDF reader is one large piece by nature; it is loaded only for a PDF import.
  chunkSizeWarningLimit: 4096,
});
