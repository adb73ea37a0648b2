// Fountain emphasis marks turned into styled runs of plain text.

export interface EmphasisRun {
  text: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

type Marker = '*' | '**' | '***' | '_';

interface MarkerAt {
  marker: Marker;
  /** Characters of the run of `*` or `_` starting here. */
  runLength: number;
}

function runLength(text: string, at: number): number {
  const ch = text[at];
  let end = at;
  while (end < text.length && text[end] === ch) end++;
  return end - at;
}

/** The marker at a position, or null for a double underscore or any other character. */
function markerAt(text: string, at: number): MarkerAt | null {
  const ch = text[at];
  if (ch !== '*' && ch !== '_') return null;
  const length = runLength(text, at);
  if (ch === '_') return length === 1 ? { marker: '_', runLength: 1 } : null;
  return { marker: length >= 3 ? '***' : length === 2 ? '**' : '*', runLength: length };
}

function isEscape(text: string, at: number): boolean {
  return text[at] === '\\' && (text[at + 1] === '*' || text[at + 1] === '_');
}

/** Whether the same marker occurs later, skipping escapes and whole runs of other markers. */
function hasPartner(text: string, from: number, marker: Marker): boolean {
  let at = from;
  while (at < text.length) {
    if (isEscape(text, at)) {
      at += 2;
      continue;
    }
    const ch = text[at];
    if (ch !== '*' && ch !== '_') {
      at++;
      continue;
    }
    const found = markerAt(text, at);
    if (found?.marker === marker) return true;
    at += runLength(text, at);
  }
  return false;
}

export function parseEmphasis(text: string): EmphasisRun[] {
  const runs: EmphasisRun[] = [];
  let bold = false;
  let italic = false;
  let underline = false;
  let collected = '';
  const closeRun = () => {
    if (collected !== '') runs.push({ text: collected, bold, italic, underline });
    collected = '';
  };
  const isOn = (marker: Marker) =>
    marker === '***' ? bold && italic : marker === '**' ? bold : marker === '*' ? italic : underline;

  let at = 0;
  while (at < text.length) {
    if (isEscape(text, at)) {
      collected += text[at + 1];
      at += 2;
      continue;
    }
    const ch = text[at];
    if (ch !== '*' && ch !== '_') {
      collected += ch;
      at++;
      continue;
    }
    const found = markerAt(text, at);
    if (found === null) {
      const length = runLength(text, at);
      collected += text.slice(at, at + length);
      at += length;
      continue;
    }
    const { marker } = found;
    if (isOn(marker) || hasPartner(text, at + marker.length, marker)) {
      closeRun();
      if (marker === '***') {
        const both: boolean = bold && italic;
        bold = !both;
        italic = !both;
      } else if (marker === '**') bold = !bold;
      else if (marker === '*') italic = !italic;
      else underline = !underline;
      at += marker.length;
    } else {
      collected += text.slice(at, at + found.runLength);
      at += found.runLength;
    }
  }
  closeRun();
  return runs;
}
