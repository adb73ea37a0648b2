// A page holding the import and export the way the writing screen does, for checks in a real
// browser engine: the hidden file input, the notice, and exports captured instead of saved.
// The checks drive it through the input and `window.convertHarness`.

import { useCallback, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { ExportKind } from '../../document/records';
import type { ImportConversion } from '../../document/types';
import { useImportExport } from '../../document/useImportExport';
import { useImportPicker } from '../../document/useImportPicker';
import { wholeText } from '../../screenplay/convert/importFile';

interface SavedExport {
  kind: ExportKind;
  name: string;
  base64: string;
}

export interface ConvertHarness {
  saved: SavedExport[];
  setText(text: string): void;
  exportPdf(highlightParts?: string[]): Promise<void>;
  exportFdx(): Promise<void>;
  exportFountain(): Promise<void>;
}

declare global {
  interface Window {
    convertHarness?: ConvertHarness;
  }
}

const SCRIPT = `Title: The Long Night
Author: Ann Lee

INT. HALL - NIGHT #1#

Mara waits by the *door* & listens. The rain keeps falling on the roof above her.

MARA (V.O.)
(quietly)
Is he coming?

BEN
No.

ANNA
Left.

CARL ^
Right.

CUT TO:

> THE END <
`;

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

const saved: SavedExport[] = [];
const commands = {
  saveExport: async (content: Uint8Array | string, kind: ExportKind, name: string) => {
    const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
    saved.push({ kind, name, base64: toBase64(bytes) });
    return name;
  },
};

function Harness() {
  const [text, setText] = useState(SCRIPT);
  const [imported, setImported] = useState<{ title: string; content: string } | null>(null);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const pickFile = useImportPicker(inputRef);
  const importDocument = useCallback(async (conversion: ImportConversion) => {
    const converted = await conversion();
    if (converted) setImported({ ...converted, content: wholeText(converted.content) });
    return Boolean(converted);
  }, []);
  const { notice, onImportInputChange, exportPdf, exportFdx, exportFountain } = useImportExport({
    commands,
    importDocument,
    documentValue: text,
    title: 'Night',
  });

  useEffect(() => {
    window.convertHarness = {
      saved,
      setText,
      exportPdf: (highlightParts) => exportPdf({ highlightParts }),
      exportFdx,
      exportFountain,
    };
  }, [exportPdf, exportFdx, exportFountain]);

  return (
    <main>
      <button type="button" data-testid="import-button" onClick={() => pickFile()}>
        Import…
      </button>
      <input ref={inputRef} type="file" accept=".txt" data-testid="import-input" hidden onChange={onImportInputChange} />
      <p data-testid="notice" data-kind={notice?.kind ?? ''}>
        {notice?.message ?? ''}
      </p>
      {notice?.action && (
        <button type="button" onClick={notice.action.run}>
          {notice.action.label}
        </button>
      )}
      <h1 data-testid="imported-title">{imported?.title ?? ''}</h1>
      <pre data-testid="imported">{imported?.content ?? ''}</pre>
    </main>
  );
}

createRoot(document.getElementById('root') as HTMLElement).render(<Harness />);
