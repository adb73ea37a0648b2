// The four faces of the screenplay typeface, fetched from the page's own files for the PDF export.

import type { ItemStyle } from './pageTypes';

export interface ScreenplayFonts {
  regular: Uint8Array;
  bold: Uint8Array;
  italic: Uint8Array;
  boldItalic: Uint8Array;
}

export const SCREENPLAY_FONT_FOLDER = '/fonts/courier-prime';

export const SCREENPLAY_FONT_FILES: Readonly<Record<ItemStyle, string>> = {
  regular: 'CourierPrime-Regular.ttf',
  bold: 'CourierPrime-Bold.ttf',
  italic: 'CourierPrime-Italic.ttf',
  boldItalic: 'CourierPrime-BoldItalic.ttf',
};

export const FONT_LOAD_ERROR = 'Unable to load the screenplay font for PDF export.';

async function fetchFace(base: string, file: string): Promise<Uint8Array> {
  const response = await fetch(`${base}/${file}`);
  if (!response.ok) throw new Error(FONT_LOAD_ERROR);
  return new Uint8Array(await response.arrayBuffer());
}

/** Fetches all four faces at once; any unsuccessful answer fails the whole load. */
export async function loadScreenplayFonts(base: string = SCREENPLAY_FONT_FOLDER): Promise<ScreenplayFonts> {
  const [regular, bold, italic, boldItalic] = await Promise.all([
    fetchFace(base, SCREENPLAY_FONT_FILES.regular),
    fetchFace(base, SCREENPLAY_FONT_FILES.bold),
    fetchFace(base, SCREENPLAY_FONT_FILES.italic),
    fetchFace(base, SCREENPLAY_FONT_FILES.boldItalic),
  ]);
  return { regular, bold, italic, boldItalic };
}
