// A well-formedness checking XML tag scanner: reports start tags, end tags and character data
// in document order, and refuses a document a conforming reader would refuse. It holds nothing of
// the document but the names of the open elements, so a long one costs no tree. Entities declared
// in a document type are not read: a document using one is refused.

import { decodeXmlText } from './xmlEntities';

export type XmlAttributes = Record<string, string>;

export interface XmlHandler {
  /** An empty-element tag is reported as a start and an end. */
  start(name: string, attributes: XmlAttributes): void;
  end(name: string): void;
  /** Character data inside the root element, references decoded and line breaks made "\n". */
  text(text: string): void;
}

export class XmlSyntaxError extends Error {
  constructor(detail: string, at: number) {
    super(`${detail} at character ${at}`);
    this.name = 'XmlSyntaxError';
  }
}

const NAME = '[:A-Z_a-z\\u00C0-\\uFFFF][-.:\\w\\u00B7-\\uFFFF]*';
const START_TAG = new RegExp(`<(${NAME})((?:\\s+${NAME}\\s*=\\s*(?:"[^<"]*"|'[^<']*'))*)\\s*(/?)>`, 'y');
const ATTRIBUTE = new RegExp(`(${NAME})\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'g');
const END_TAG = new RegExp(`</(${NAME})\\s*>`, 'y');
const INSTRUCTION = new RegExp(`<\\?(${NAME})(?:\\s[^]*?)?\\?>`, 'y');
/** Characters XML allows nowhere in a document, and halves of character pairs standing alone. */
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const ONLY_SPACE = /^[ \t\r\n]*$/;

function lineBreaksOf(raw: string): string {
  return raw.includes('\r') ? raw.replace(/\r\n?/g, '\n') : raw;
}

function attributesOf(source: string, at: number): XmlAttributes {
  // No prototype: an attribute may be called anything, "__proto__" too.
  const attributes = Object.create(null) as XmlAttributes;
  if (source === '') return attributes;
  for (const match of source.matchAll(ATTRIBUTE)) {
    const name = match[1];
    if (name in attributes) throw new XmlSyntaxError(`attribute ${name} given twice`, at);
    const value = decodeXmlText(lineBreaksOf(match[2] ?? match[3] ?? ''));
    if (value === null) throw new XmlSyntaxError('a reference in an attribute names no character', at);
    // A conforming reader makes each white-space character of a value a space.
    attributes[name] = value.includes('\t') || value.includes('\n') ? normalizedValue(match[2] ?? match[3] ?? '') : value;
  }
  return attributes;
}

/** Literal tabs and line breaks become spaces; those written as references stay. */
function normalizedValue(raw: string): string {
  return decodeXmlText(lineBreaksOf(raw).replace(/[\t\n]/g, ' ')) ?? '';
}

/** Reads `xml` whole, reporting to `handler`; throws `XmlSyntaxError` where the document is not well formed. */
export function scanXml(xml: string, handler: XmlHandler): void {
  const bad = NOT_XML.exec(xml);
  if (bad) throw new XmlSyntaxError('a character XML does not allow', bad.index);
  const open: string[] = [];
  let rootSeen = false;
  let doctypeSeen = false;
  let at = xml.startsWith('\uFEFF') ? 1 : 0;
  const documentStart = at;
  const text = (raw: string, from: number) => {
    if (open.length === 0) {
      if (!ONLY_SPACE.test(raw)) throw new XmlSyntaxError('text outside the root element', from);
      return;
    }
    if (raw.includes(']]>')) throw new XmlSyntaxError('"]]>" in text', from);
    const decoded = decodeXmlText(lineBreaksOf(raw));
    if (decoded === null) throw new XmlSyntaxError('a reference names no character', from);
    handler.text(decoded);
  };
  while (at < xml.length) {
    const lt = xml.indexOf('<', at);
    if (lt < 0) {
      text(xml.slice(at), at);
      break;
    }
    if (lt > at) text(xml.slice(at, lt), at);
    const next = xml.charCodeAt(lt + 1);
    if (next === 0x2f /* / */) {
      END_TAG.lastIndex = lt;
      const tag = END_TAG.exec(xml);
      if (!tag) throw new XmlSyntaxError('an end tag that cannot be read', lt);
      if (open[open.length - 1] !== tag[1]) throw new XmlSyntaxError(`</${tag[1]}> closes no open element of that name`, lt);
      open.pop();
      handler.end(tag[1]);
      at = END_TAG.lastIndex;
    } else if (next === 0x21 /* ! */) {
      at = skipMarkup(xml, lt, open.length > 0, rootSeen || doctypeSeen, handler);
      if (xml.startsWith('<!DOCTYPE', lt)) doctypeSeen = true;
    } else if (next === 0x3f /* ? */) {
      INSTRUCTION.lastIndex = lt;
      const instruction = INSTRUCTION.exec(xml);
      if (!instruction) throw new XmlSyntaxError('an instruction that cannot be read', lt);
      // The declaration belongs at the very start and nowhere else.
      if (instruction[1].toLowerCase() === 'xml' && lt !== documentStart) throw new XmlSyntaxError('a declaration after the start', lt);
      at = INSTRUCTION.lastIndex;
    } else {
      START_TAG.lastIndex = lt;
      const tag = START_TAG.exec(xml);
      if (!tag) throw new XmlSyntaxError('a start tag that cannot be read', lt);
      if (open.length === 0 && rootSeen) throw new XmlSyntaxError('a second root element', lt);
      rootSeen = true;
      const name = tag[1];
      handler.start(name, attributesOf(tag[2], lt));
      if (tag[3] === '/') handler.end(name);
      else open.push(name);
      at = START_TAG.lastIndex;
    }
  }
  if (!rootSeen) throw new XmlSyntaxError('no root element', xml.length);
  if (open.length > 0) throw new XmlSyntaxError(`<${open[open.length - 1]}> is never closed`, xml.length);
}

/** Past a comment, a character data section (its text reported) or a document type at `lt`. */
function skipMarkup(xml: string, lt: number, inRoot: boolean, doctypeTooLate: boolean, handler: XmlHandler): number {
  if (xml.startsWith('<!--', lt)) {
    const end = xml.indexOf('--', lt + 4);
    if (end < 0 || xml[end + 2] !== '>') throw new XmlSyntaxError('a comment that cannot be read', lt);
    return end + 3;
  }
  if (xml.startsWith('<![CDATA[', lt)) {
    const end = xml.indexOf(']]>', lt + 9);
    if (!inRoot || end < 0) throw new XmlSyntaxError('a character data section that cannot be read', lt);
    handler.text(lineBreaksOf(xml.slice(lt + 9, end)));
    return end + 3;
  }
  if (xml.startsWith('<!DOCTYPE', lt) && !doctypeTooLate) {
    // The internal subset may hold ">" inside its brackets.
    const bracket = xml.indexOf('[', lt);
    const close = xml.indexOf('>', lt);
    if (close < 0) throw new XmlSyntaxError('a document type that cannot be read', lt);
    if (bracket < 0 || bracket > close) return close + 1;
    const subsetEnd = xml.indexOf(']', bracket);
    const end = subsetEnd < 0 ? -1 : xml.indexOf('>', subsetEnd);
    if (end < 0) throw new XmlSyntaxError('a document type that cannot be read', lt);
    return end + 1;
  }
  throw new XmlSyntaxError('markup that cannot be read', lt);
}
