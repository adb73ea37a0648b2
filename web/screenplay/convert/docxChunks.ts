// Chunks a Word document embeds whole (another Word document, a web page, plain text): Word
// shows their text where the chunk stands, so they come in there, as paragraphs of their own.

import { BOLD, ITALIC, UNDERLINE, type DocxParagraph, type EmphasisSpan } from './docxTypes';
import { decodeXmlEntities } from './xmlEntities';
import { relationships } from './docxPackage';

/** A paragraph of plain text, set as the document's default paragraph is. */
export function plainParagraph(text: string, align: DocxParagraph['align'] = null): DocxParagraph {
  return { text, align, indentLeft: 0, firstLine: 0, styleId: null, pageBreakBefore: false, pageBreakAfter: false };
}

/** Text gathered a piece at a time, each piece with its emphasis bits. */
class MarkedText {
  private chars: string[] = [];
  private marks: number[] = [];

  add(text: string, marks: number): void {
    for (const ch of text) {
      this.chars.push(ch);
      this.marks.push(marks);
    }
  }

  get isEmpty(): boolean {
    return this.chars.length === 0;
  }

  /**
   * The text as a paragraph shows it, with its emphasis: each line's runs of `spaces` made one blank
   * and its ends trimmed, empty lines at the ends dropped; `shown` then turns each letter into what
   * it reads as. Empties the gathered text.
   */
  take(spaces: RegExp, shown: (ch: string) => string = (ch) => ch): { text: string; emphasis: EmphasisSpan[] } {
    const out: Array<[string, number]> = [];
    let line: Array<[string, number]> = [];
    const endLine = () => {
      while (line.length > 0 && spaces.test(line[line.length - 1][0])) line.pop();
      out.push(...line);
      line = [];
    };
    this.chars.forEach((ch, i) => {
      if (ch === '\n') {
        endLine();
        out.push(['\n', 0]);
      } else if (!spaces.test(ch)) line.push([ch, this.marks[i]]);
      // A run of white space is one blank, and none at a line's start.
      else if (line.length > 0 && line[line.length - 1][0] !== ' ') line.push([' ', this.marks[i]]);
    });
    endLine();
    this.chars = [];
    this.marks = [];
    let from = 0;
    let to = out.length;
    while (from < to && out[from][0] === '\n') from++;
    while (to > from && out[to - 1][0] === '\n') to--;
    let text = '';
    const emphasis: EmphasisSpan[] = [];
    for (const [ch, marks] of out.slice(from, to)) {
      const piece = shown(ch);
      const last = emphasis[emphasis.length - 1];
      if (marks !== 0 && last && last.to === text.length && last.marks === marks) last.to += piece.length;
      else if (marks !== 0) emphasis.push({ from: text.length, to: text.length + piece.length, marks });
      text += piece;
    }
    return { text, emphasis };
  }
}

/** A paragraph of the text taken, with its emphasis when it has any. */
function markedParagraph({ text, emphasis }: { text: string; emphasis: EmphasisSpan[] }, align: DocxParagraph['align'] = null): DocxParagraph {
  const paragraph = plainParagraph(text, align);
  return emphasis.length > 0 ? { ...paragraph, emphasis } : paragraph;
}

/** Plain text: a paragraph a line, as a text file reads. */
export function textParagraphs(text: string): DocxParagraph[] {
  return text.replace(/\r\n?/g, '\n').split('\n').map((line) => plainParagraph(line));
}

/** A chunk's bytes as text: by its byte order mark, else the character set it names, else UTF-8. */
export function decodeChunk(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 2048));
  const named = /<meta[^>]*charset\s*=\s*["']?([A-Za-z0-9._:-]+)/i.exec(head)?.[1] ?? /<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._:-]+)/i.exec(head)?.[1];
  if (named && !/^utf-?16/i.test(named)) {
    try {
      return new TextDecoder(named).decode(bytes);
    } catch {
      // A name the platform does not know: read as UTF-8, as most such pages are.
    }
  }
  return new TextDecoder('utf-8').decode(bytes);
}

// A hard space named so stands as a blank once the white space is gathered: a web page's is most
// often spacing, or all an empty paragraph holds.
const NAMED_HARD_SPACE = '\uE0A0';

// Names a web page uses beyond XML's five, the ones writing uses.
const HTML_NAMED: Readonly<Record<string, string>> = {
  nbsp: NAMED_HARD_SPACE, ndash: '–', mdash: '—', hellip: '…', lsquo: '‘', rsquo: '’', ldquo: '“', rdquo: '”',
  laquo: '«', raquo: '»', copy: '©', reg: '®', trade: '™', shy: '\u00AD', middot: '·', bull: '•', deg: '°', eacute: 'é',
};

function decodeHtmlEntities(text: string): string {
  return decodeXmlEntities(text.replace(/&([a-z]+);/g, (whole, name: string) => HTML_NAMED[name] ?? whole));
}

// Elements that end one paragraph and start the next; a cell is a paragraph as a Word table's is.
const BLOCK = /^(?:p|div|h[1-6]|li|dt|dd|tr|td|th|blockquote|pre|table|ul|ol|section|article|header|footer|address|center|body)$/;

// Elements that set their words in bold, italic or underline.
const EMPHASIS_ELEMENTS: Readonly<Record<string, number>> = { b: BOLD, strong: BOLD, i: ITALIC, em: ITALIC, cite: ITALIC, u: UNDERLINE, ins: UNDERLINE };

/** The emphasis an inline element sets by its name or its style. */
function inlineMarks(element: string, attributes: string): number {
  const style = /\bstyle\s*=\s*(?:"([^"]*)"|'([^']*)')/i.exec(attributes);
  const css = (style?.[1] ?? style?.[2] ?? '').toLowerCase();
  let marks = EMPHASIS_ELEMENTS[element] ?? 0;
  if (/font-weight\s*:\s*(?:bold|bolder|[6-9]00)/.test(css)) marks |= BOLD;
  if (/font-style\s*:\s*(?:italic|oblique)/.test(css)) marks |= ITALIC;
  if (/text-decoration(?:-line)?\s*:[^;]*underline/.test(css)) marks |= UNDERLINE;
  return marks;
}

const HTML_SPACES = /^[ \t\r\f]$/;
const shownHardSpace = (ch: string) => (ch === NAMED_HARD_SPACE ? ' ' : ch);

/**
 * A web page's text as paragraphs: each block its own, line breaks kept, white space as a browser
 * shows it, words in bold, italic or underline kept so.
 */
export function htmlParagraphs(html: string): DocxParagraph[] {
  const body = html
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/<(head|script|style|title)\b[\s\S]*?<\/\1\s*>/gi, '');
  const paragraphs: DocxParagraph[] = [];
  const text = new MarkedText();
  let align: DocxParagraph['align'] = null;
  let preformatted = 0;
  /** The inline elements open, innermost last, with the emphasis each sets. */
  const inline: Array<{ element: string; marks: number }> = [];
  const marks = () => inline.reduce((all, open) => all | open.marks, 0);
  const close = () => {
    const taken = text.take(HTML_SPACES, shownHardSpace);
    if (taken.text !== '') paragraphs.push(markedParagraph(taken, align));
    align = null;
  };
  for (const [, tag, slash, name, attributes, words] of body.matchAll(/(<(\/?)([A-Za-z][\w:-]*)([^>]*)>)|([^<]+)/g)) {
    if (words !== undefined) {
      text.add(decodeHtmlEntities(preformatted > 0 ? words : words.replace(/\s+/g, ' ')), marks());
      continue;
    }
    if (tag === undefined) continue;
    const element = name.toLowerCase();
    if (element === 'br') {
      text.add('\n', 0);
    } else if (!BLOCK.test(element)) {
      if (!slash && !attributes.trimEnd().endsWith('/')) inline.push({ element, marks: inlineMarks(element, attributes) });
      else if (slash) {
        const at = inline.map((open) => open.element).lastIndexOf(element);
        if (at >= 0) inline.length = at;
      }
    } else if (BLOCK.test(element)) {
      close();
      if (element === 'pre') preformatted += slash ? -1 : 1;
      if (!slash) {
        const set = /text-align\s*:\s*(center|right)|\balign\s*=\s*["']?(center|right)/i.exec(attributes);
        const way = (set?.[1] ?? set?.[2])?.toLowerCase();
        align = way === 'center' ? 'center' : way === 'right' ? 'right' : null;
      }
    }
  }
  close();
  return paragraphs;
}

function quotedPrintable(text: string): Uint8Array {
  const joined = text.replace(/=\r?\n/g, '');
  const bytes: number[] = [];
  for (let i = 0; i < joined.length; i++) {
    const hex = joined[i] === '=' ? /^[0-9A-Fa-f]{2}/.exec(joined.slice(i + 1, i + 3)) : null;
    if (hex) {
      bytes.push(parseInt(hex[0], 16));
      i += 2;
    } else bytes.push(joined.charCodeAt(i) & 0xff);
  }
  return Uint8Array.from(bytes);
}

function base64(text: string): Uint8Array {
  const binary = atob(text.replace(/[^A-Za-z0-9+/]/g, ''));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/** The web page a saved web archive holds (its first HTML part), or null when it holds none. */
export function webArchivePage(bytes: Uint8Array): string | null {
  const text = new TextDecoder('latin1').decode(bytes);
  const boundary = /boundary\s*=\s*"?([^";\r\n]+)"?/i.exec(text)?.[1];
  const parts = boundary ? text.split(`--${boundary}`) : [text];
  for (const part of parts) {
    const split = /\r?\n\r?\n/.exec(part);
    if (!split) continue;
    const headers = part.slice(0, split.index);
    if (!/content-type\s*:\s*text\/html/i.test(headers)) continue;
    const content = part.slice(split.index + split[0].length);
    const encoding = /content-transfer-encoding\s*:\s*([\w-]+)/i.exec(headers)?.[1]?.toLowerCase();
    const raw = encoding === 'quoted-printable' ? quotedPrintable(content) : encoding === 'base64' ? base64(content) : Uint8Array.from(content, (c) => c.charCodeAt(0));
    const charset = /charset\s*=\s*"?([A-Za-z0-9._:-]+)/i.exec(headers)?.[1];
    if (charset && !/^utf-?16/i.test(charset)) {
      try {
        return new TextDecoder(charset).decode(raw);
      } catch {
        // Unknown to the platform: the page's own declaration decides below.
      }
    }
    return decodeChunk(raw);
  }
  return null;
}

/** The embedded chunks' parts by relationship id, from the document's relationships; `folder` is the document part's. */
export function chunkTargets(xml: string | null, folder = 'word'): Map<string, string> {
  const targets = new Map<string, string>();
  for (const { id, kind, part } of relationships(xml, folder)) if (part !== null && /^aFChunk$/i.test(kind)) targets.set(id, part);
  return targets;
}

/** The kind of chunk a part holds, by its name. */
export function chunkKind(part: string): 'word' | 'web' | 'archive' | 'text' | 'rich' | null {
  const extension = /\.([A-Za-z]+)$/.exec(part)?.[1]?.toLowerCase() ?? '';
  if (/^(?:docx|docm|dotx|dotm)$/.test(extension)) return 'word';
  if (/^(?:html?|xhtml|xht)$/.test(extension)) return 'web';
  if (/^(?:mht|mhtml)$/.test(extension)) return 'archive';
  if (extension === 'txt') return 'text';
  if (extension === 'rtf') return 'rich';
  return null;
}

// Groups whose text is not the document's: tables of fonts and colours, styles, facts about the file, pictures.
const RTF_SKIPPED = new Set(['fonttbl', 'colortbl', 'stylesheet', 'info', 'pict', 'listtable', 'listoverridetable', 'rsidtbl', 'generator', 'xmlnstbl', 'themedata', 'colorschememapping', 'latentstyles', 'datastore', 'filetbl', 'revtbl']);

/** Rich text's words as paragraphs: its paragraph and line marks kept, and its bold, italic and underline. */
export function rtfParagraphs(rtf: string): DocxParagraph[] {
  const codePage = /\\ansicpg(\d+)/.exec(rtf)?.[1];
  let decoder: TextDecoder;
  try {
    decoder = new TextDecoder(codePage ? `windows-${codePage}` : 'windows-1252');
  } catch {
    decoder = new TextDecoder('windows-1252');
  }
  const paragraphs: DocxParagraph[] = [];
  let text = '';
  let emphasis: EmphasisSpan[] = [];
  let bytes: number[] = [];
  const groups: Array<{ skip: boolean; uc: number; marks: number }> = [{ skip: false, uc: 1, marks: 0 }];
  const group = () => groups[groups.length - 1];
  const append = (piece: string) => {
    const marks = group().marks;
    const last = emphasis[emphasis.length - 1];
    if (marks !== 0 && last && last.to === text.length && last.marks === marks) last.to += piece.length;
    else if (marks !== 0 && piece !== '') emphasis.push({ from: text.length, to: text.length + piece.length, marks });
    text += piece;
  };
  const flushBytes = () => {
    if (bytes.length > 0) append(decoder.decode(Uint8Array.from(bytes)));
    bytes = [];
  };
  const endParagraph = () => {
    paragraphs.push(emphasis.length > 0 ? { ...plainParagraph(text), emphasis } : plainParagraph(text));
    text = '';
    emphasis = [];
  };
  /** Sets or clears one emphasis bit: the letters gathered so far keep the emphasis they had. */
  const mark = (bit: number, on: boolean) => {
    flushBytes();
    group().marks = on ? group().marks | bit : group().marks & ~bit;
  };
  let skipChars = 0;
  const add = (piece: string) => {
    if (group().skip) return;
    if (skipChars > 0) {
      skipChars--;
      return;
    }
    flushBytes();
    append(piece);
  };
  for (let i = 0; i < rtf.length; i++) {
    const ch = rtf[i];
    if (ch === '{') {
      groups.push({ ...group() });
      // "{\*" opens a destination a reader may leave.
      if (rtf.startsWith('\\*', i + 1)) group().skip = true;
    } else if (ch === '}') {
      flushBytes();
      if (groups.length > 1) groups.pop();
    } else if (ch === '\\') {
      const word = /^\\([a-z]+)(-?\d+)? ?|^\\'([0-9a-fA-F]{2})|^\\([^a-z])/.exec(rtf.slice(i, i + 40));
      if (!word) continue;
      i += word[0].length - 1;
      const [, name, parameter, hex, symbol] = word;
      if (hex !== undefined) {
        if (group().skip) continue;
        if (skipChars > 0) skipChars--;
        else bytes.push(parseInt(hex, 16));
      } else if (symbol !== undefined) {
        if (symbol === '\n' || symbol === '\r') {
          flushBytes();
          if (!group().skip) endParagraph();
        } else if (symbol === '~') add('\u00A0');
        else if (symbol === '_') add('\u2011');
        else if (symbol !== '-' && symbol !== '*') add(symbol);
      } else if (RTF_SKIPPED.has(name)) group().skip = true;
      else if (name === 'par' || name === 'sect' || name === 'page') {
        flushBytes();
        if (!group().skip) endParagraph();
      } else if (name === 'b') mark(BOLD, parameter !== '0');
      else if (name === 'i') mark(ITALIC, parameter !== '0');
      else if (name === 'ul' || name === 'uld' || name === 'uldb' || name === 'ulw' || name === 'ulth') mark(UNDERLINE, parameter !== '0');
      else if (name === 'ulnone') mark(UNDERLINE, false);
      else if (name === 'plain') mark(BOLD | ITALIC | UNDERLINE, false);
      else if (name === 'line') add('\n');
      else if (name === 'tab') add('\t');
      else if (name === 'cell') {
        flushBytes();
        if (!group().skip) endParagraph();
      } else if (name === 'uc') group().uc = Number(parameter ?? 1);
      else if (name === 'u' && parameter !== undefined) {
        const code = Number(parameter);
        add(String.fromCharCode(code < 0 ? code + 65536 : code));
        skipChars = group().uc;
      } else if (name === 'emdash') add('—');
      else if (name === 'endash') add('–');
      else if (name === 'lquote') add('‘');
      else if (name === 'rquote') add('’');
      else if (name === 'ldblquote') add('“');
      else if (name === 'rdblquote') add('”');
      else if (name === 'bullet') add('•');
    } else if (ch !== '\r' && ch !== '\n') {
      add(ch);
    }
  }
  flushBytes();
  if (text !== '') endParagraph();
  return paragraphs;
}
