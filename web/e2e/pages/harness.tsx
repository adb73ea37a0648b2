// A page holding the read view the way the writing screen does, for checks in a real browser
// engine. The checks drive it through `window.readHarness`.

import { StrictMode, useEffect, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../editor/themes.css';
import { longScript } from '../../screenplay/testing/longScript';
import { groupScriptBlocks } from '../../screenplay/scriptModel';
import { paginate } from '../../screenplay/pages/paginate';
import { renderScriptPdf } from '../../screenplay/pages/pdfExport';
import { ReadView, type OpenAtRequest } from '../../screenplay/pages/ReadView';
import { loadScreenplayFonts } from '../../screenplay/pages/screenplayFonts';
import { parseFountainDocument } from '../../screenplay/parse';

interface HarnessState {
  theme: string;
  highlightParts: string[];
  openAt: OpenAtRequest | null;
}

export interface ReadHarness {
  selectedLines: number[];
  pageCount: number;
  set(state: Partial<HarnessState>): void;
  /** The script exported as a PDF, in base 64, with the served faces. */
  exportPdf(highlightParts: string[]): Promise<{ base64: string; warning: string | null }>;
}

declare global {
  interface Window {
    readHarness?: ReadHarness;
  }
}

const SCRIPT = longScript(12);
const selectedLines: number[] = [];

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function Harness() {
  const tokens = useMemo(() => parseFountainDocument(SCRIPT).tokens, []);
  const [state, setState] = useState<HarnessState>({ theme: 'dark', highlightParts: [], openAt: null });

  useEffect(() => {
    window.readHarness = {
      selectedLines,
      pageCount: paginate(groupScriptBlocks(tokens)).pages.length,
      set: (next) => setState((current) => ({ ...current, ...next })),
      exportPdf: async (highlightParts) => {
        const result = await renderScriptPdf(SCRIPT, 'Harness', await loadScreenplayFonts(), { highlightParts });
        return { base64: toBase64(result.bytes), warning: result.warning };
      },
    };
  }, [tokens]);

  return (
    <div style={{ height: '100vh' }}>
      <ReadView
        tokens={tokens}
        active
        theme={state.theme}
        highlightParts={state.highlightParts}
        openAt={state.openAt}
        onRunSelect={({ line }) => selectedLines.push(line)}
      />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
