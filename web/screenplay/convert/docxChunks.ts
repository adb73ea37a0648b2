// Chunks a Word document embeds whole (another Word document, a web page, plain text): Word
// shows their text where the chunk stands, so they come in there, as paragraphs of their own.

import type { DocxParagraph } from './docxTypes';
import { decodeXmlEntities } from './xmlEntities';
import { relationships } from './docxPackage';

/** A paragraph of plain text, set as the document's default paragraph is. */
export function plainParagraph(text: string, align: DocxParagraph['align'] = null): DocxParagraph {
  return { text, align, indentLeft: 0, firstLine: 0, styleId: null, pageBreakBefore: false, pageBreakAfter: false };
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

// Names a web page uses beyond XML's five, the ones writing uses.
const HTML_NAMED: Readonly<Record<string, string>> = {
  // A web page's hard space is most often spacing, or all an empty paragraph holds.
  nbsp: ' ', ndash: '–', mdash: '—', hellip: '…', lsquo: '‘', rsquo: '’', ldquo: '“', rdquo: '”',
  laquo: '«', raquo: '»', copy: '©', reg: '®', trade: '™', shy: '\u00AD', middot: '·', bull: '•', deg: '°', eacute: 'é',
};

function decodeHtmlEntities(text: string): string {
  return decodeXmlEntities(text.replace(/&([a-z]+);/g, (whole, name: string) => HTML_NAMED[name] ?? whole));
}

// Elements that end one paragraph and start the next; a cell is a paragraph as a Word table's is.
const BLOCK = /^(?:p|div|h[1-6]|li|dt|dd|tr|td|th|blockquote|pre|table|ul|ol|section|article|header|footer|address|center|body)$/;

/** A web page's text as paragraphs: each block its own, line breaks kept, white space as a browser shows it. */
export function htmlParagraphs(html: string): DocxParagraph[] {
  const body = html
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/<(head|script|style|title)\b[\s\S]*?<\/\1\s*>/gi, '');
  const paragraphs: DocxParagraph[] = [];
  let text = '';
  let align: DocxParagraph['align'] = null;
  let preformatted = 0;
  const close = () => {
    const lines = text.split('\n').map((line) => line.replace(/[ \t\r\f]+/g, ' ').trim());
    const shown = lines.join('\n').replace(/^\n+|\n+$/g, '');
    if (shown !== '') paragraphs.push(plainParagraph(decodeHtmlEntities(shown), align));
    text = '';
    align = null;
  };
  for (const [, tag, slash, name, attributes, words] of body.matchAll(/(<(\/?)([A-Za-z][\w:-]*)([^>]*)>)|([^<]+)/g)) {
    if (words !== undefined) {
      text += preformatted > 0 ? words : words.replace(/\s+/g, ' ');
      continue;
    }
    if (tag === undefined) continue;
    const element = name.toLowerCase();
    if (element === 'br') {
      text += '\n';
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

/** Rich text's words as paragraphs: its paragraph and line marks kept, its formatting left. */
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
  let bytes: number[] = [];
  const flushBytes = () => {
    if (bytes.length > 0) text += decoder.decode(Uint8Array.from(bytes));
    bytes = [];
  };
  const groups: Array<{ skip: boolean; uc: number }> = [{ skip: false, uc: 1 }];
  let skipChars = 0;
  const group = () => groups[groups.length - 1];
  const add = (piece: string) => {
    if (group().skip) return;
    if (skipChars > 0) {
      skipChars--;
      return;
    }
    flushBytes();
    text += piece;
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
          if (!group().skip) {
            paragraphs.push(plainParagraph(text));
            text = '';
          }
        } else if (symbol === '~') add('\u00A0');
        else if (symbol === '_') add('\u2011');
        else if (symbol !== '-' && symbol !== '*') add(symbol);
      } else if (RTF_SKIPPED.has(name)) group().skip = true;
      else if (name === 'par' || name === 'sect' || name === 'page') {
        flushBytes();
        if (!group().skip) {
          paragraphs.push(plainParagraph(text));
          text = '';
        }
      } else if (name === 'line') add('\n');
      else if (name === 'tab') add('\t');
      else if (name === 'cell') {
        flushBytes();
        if (!group().skip) {
          paragraphs.push(plainParagraph(text));
          text = '';
        }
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
  if (text !== '') paragraphs.push(plainParagraph(text));
  return paragraphs;
}
