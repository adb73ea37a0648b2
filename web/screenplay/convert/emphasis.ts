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

type Style = 'bold' | 'italic' | 'underline';

const MARKS: Record<Style, string> = { bold: '**', italic: '*', underline: '_' };
/** Outermost first, as a run's marks are put around it. */
const STYLES: readonly Style[] = ['underline', 'bold', 'italic'];

/** Marks in the text are escaped, so they stay text. */
function escapedMarks(text: string): string {
  return text.replace(/[*_]/g, '\\$&');
}

/** Each run in its own marks, outermost underline, then bold, then italic. */
function eachRunMarked(runs: readonly EmphasisRun[]): string {
  return runs
    .map((run) => {
      const marks = STYLES.filter((style) => run[style]).map((style) => MARKS[style]);
      return `${marks.join('')}${escapedMarks(run.text)}${marks.reverse().join('')}`;
    })
    .join('');
}

/** Marks only where a style starts or ends, so styles nested in one another read back as written. */
function marksAtChanges(runs: readonly EmphasisRun[]): string {
  const open: Style[] = [];
  let out = '';
  const closeFrom = (depth: number) => {
    while (open.length > depth) out += MARKS[open.pop()!];
  };
  for (const run of runs) {
    const firstUnwanted = open.findIndex((style) => !run[style]);
    if (firstUnwanted >= 0) closeFrom(firstUnwanted);
    for (const style of STYLES) {
      if (run[style] && !open.includes(style)) {
        open.push(style);
        out += MARKS[style];
      }
    }
    out += escapedMarks(run.text);
  }
  closeFrom(0);
  return out;
}

const sameStyle = (a: EmphasisRun, b: EmphasisRun) => a.bold === b.bold && a.italic === b.italic && a.underline === b.underline;

/** Runs as `parseEmphasis` gives them: none empty, neighbours of one style joined. */
function joinedRuns(runs: readonly EmphasisRun[]): EmphasisRun[] {
  const joined: EmphasisRun[] = [];
  for (const run of runs) {
    if (run.text === '') continue;
    const last = joined[joined.length - 1];
    if (last && sameStyle(last, run)) last.text += run.text;
    else joined.push({ ...run });
  }
  return joined;
}

const readsAs = (text: string, runs: readonly EmphasisRun[]) => {
  const read = parseEmphasis(text);
  return read.length === runs.length && read.every((run, i) => run.text === runs[i].text && sameStyle(run, runs[i]));
};

/**
 * Styled runs as Fountain text that `parseEmphasis` reads back as them. Each run in marks of its
 * own reads wrong where two styled runs meet ("**a*****b***"); marks where styles change nest as
 * the writer nested them. Some meetings the marks cannot spell (bold straight into italic); those
 * keep each run in its own marks.
 */
export function emphasisText(runs: readonly EmphasisRun[]): string {
  const joined = joinedRuns(runs);
  const nested = marksAtChanges(joined);
  return readsAs(nested, joined) ? nested : eachRunMarked(joined);
}
