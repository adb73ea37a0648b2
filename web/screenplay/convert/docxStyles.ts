// What a Word document's named styles set that changes how its text reads: capitals
// (a cue style in All Caps holds names typed in lower case), bold, italic and underline,
// and the indents of paragraph styles. Styles inherit along their based-on chain.

import { decodeXmlEntities } from './docxXml';

interface StyleEntry {
  basedOn: string | null;
  /** Capitals set (true), switched off (false), or left to the base style (null). */
  caps: boolean | null;
  /** Hidden text, as capitals. */
  hidden: boolean | null;
  /** Bold, italic and underline each set, switched off, or left to the base style. */
  emphasis: Record<EmphasisKind, boolean | null>;
  /** Left indent and first-line indent in points, when the style sets an indent. */
  indent: { left: number; firstLine: number } | null;
  /** The list its paragraphs are items of (a numbered or bulleted style), when it names one. */
  list: DocxList | null;
}

/** A list and a level in it, as a paragraph or its style names them; list "0" is none. */
export interface DocxList {
  id: string;
  level: number;
}

export type EmphasisKind = 'bold' | 'italic' | 'underline';

export interface DocxStyles {
  /** Whether text in the style (and the styles it is based on) is set in capitals; null when none says. */
  caps(styleId: string | null): boolean | null;
  /** Whether text in the style's chain is hidden (it does not print); null when none says. */
  hidden(styleId: string | null): boolean | null;
  /** Whether the style's chain sets bold, italic or underline on (true) or off (false); null when none says. */
  emphasis(styleId: string | null, kind: EmphasisKind): boolean | null;
  /** Bold, italic and underline of the document's default run properties. */
  readonly defaultEmphasis: Readonly<Record<EmphasisKind, boolean>>;
  /** The indent the style's chain sets, or null. */
  indent(styleId: string | null): { left: number; firstLine: number } | null;
  /** The list the style's chain makes its paragraphs items of, or null. */
  list(styleId: string | null): DocxList | null;
  /** Capitals of the document's default run properties. */
  readonly defaultCaps: boolean;
  /** Hidden text of the document's default run properties. */
  readonly defaultHidden: boolean;
  /** The paragraph style of paragraphs that name none. */
  readonly defaultParagraphStyle: string | null;
}

const OFF = /^(?:0|false|off)$/i;
const CHAIN_LIMIT = 32;

function attribute(tag: string, name: string): string | undefined {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(tag);
  return match ? decodeXmlEntities(match[1] ?? match[2] ?? '') : undefined;
}

/** A toggle inside a run-properties element (`w:caps`, `w:b`, `w:i`), or null when it has none. */
function toggleIn(runProperties: string | undefined, name: string): boolean | null {
  if (runProperties === undefined) return null;
  const tag = new RegExp(`<${name}(?=[\\s/>])[^>]*>`).exec(runProperties)?.[0];
  if (tag === undefined) return null;
  const value = attribute(tag, 'w:val');
  return value === undefined || !OFF.test(value);
}

/** Capitals, or small capitals, which show every letter as a capital too. */
const capsIn = (runProperties: string | undefined) => toggleIn(runProperties, 'w:caps') ?? (toggleIn(runProperties, 'w:smallCaps') || null);
const hiddenIn = (runProperties: string | undefined) => toggleIn(runProperties, 'w:vanish');

/** Underline is on for any line kind but "none". */
function underlineIn(runProperties: string | undefined): boolean | null {
  const tag = runProperties === undefined ? undefined : /<w:u(?=[\s/>])[^>]*>/.exec(runProperties)?.[0];
  if (tag === undefined) return null;
  return isUnderlineOn(attribute(tag, 'w:val'));
}

export const isUnderlineOn = (value: string | undefined) => value === undefined || !(value === 'none' || OFF.test(value));

function emphasisIn(runProperties: string | undefined): StyleEntry['emphasis'] {
  return { bold: toggleIn(runProperties, 'w:b'), italic: toggleIn(runProperties, 'w:i'), underline: underlineIn(runProperties) };
}

const twips = (value: string | undefined): number => {
  const number = value === undefined ? NaN : Number(value);
  return Number.isFinite(number) ? number / 20 : 0;
};

function indentIn(paragraphProperties: string | undefined): StyleEntry['indent'] {
  const tag = paragraphProperties === undefined ? undefined : /<w:ind(?=[\s/>])[^>]*>/.exec(paragraphProperties)?.[0];
  if (tag === undefined) return null;
  const left = twips(attribute(tag, 'w:left'));
  return {
    left: left !== 0 ? left : twips(attribute(tag, 'w:start')),
    firstLine: twips(attribute(tag, 'w:firstLine')) - twips(attribute(tag, 'w:hanging')),
  };
}

function listIn(paragraphProperties: string | undefined): DocxList | null {
  const numbering = paragraphProperties === undefined ? undefined : inner(paragraphProperties, 'w:numPr');
  if (numbering === undefined) return null;
  const id = /<w:numId(?=[\s/>])[^>]*>/.exec(numbering)?.[0];
  const level = /<w:ilvl(?=[\s/>])[^>]*>/.exec(numbering)?.[0];
  const value = id === undefined ? undefined : attribute(id, 'w:val');
  return value === undefined ? null : { id: value, level: Number(level === undefined ? 0 : attribute(level, 'w:val')) || 0 };
}

const inner = (xml: string, name: string): string | undefined =>
  new RegExp(`<${name}(?:\\s[^>]*)?>([\\s\\S]*?)</${name}>`).exec(xml)?.[1];

const NO_EMPHASIS = { bold: false, italic: false, underline: false } as const;

export const NO_STYLES: DocxStyles = {
  caps: () => null,
  hidden: () => null,
  emphasis: () => null,
  indent: () => null,
  list: () => null,
  defaultCaps: false,
  defaultHidden: false,
  defaultEmphasis: NO_EMPHASIS,
  defaultParagraphStyle: null,
};

export function parseStyles(xml: string | null): DocxStyles {
  if (xml === null) return NO_STYLES;
  const entries = new Map<string, StyleEntry>();
  let defaultParagraphStyle: string | null = null;
  for (const match of xml.matchAll(/<w:style(?=[\s>/])([^>]*?)(?:\/>|>([\s\S]*?)<\/w:style>)/g)) {
    const id = attribute(match[1], 'w:styleId');
    if (id === undefined || entries.has(id)) continue;
    const isDefault = attribute(match[1], 'w:default');
    if (defaultParagraphStyle === null && attribute(match[1], 'w:type') === 'paragraph' && isDefault !== undefined && !OFF.test(isDefault)) {
      defaultParagraphStyle = id;
    }
    const body = match[2] ?? '';
    const basedOnTag = /<w:basedOn(?=[\s/>])[^>]*>/.exec(body)?.[0];
    const runProperties = inner(body, 'w:rPr');
    const paragraphProperties = inner(body, 'w:pPr');
    entries.set(id, {
      basedOn: basedOnTag ? (attribute(basedOnTag, 'w:val') ?? null) : null,
      caps: capsIn(runProperties),
      hidden: hiddenIn(runProperties),
      emphasis: emphasisIn(runProperties),
      indent: indentIn(paragraphProperties),
      list: listIn(paragraphProperties),
    });
  }
  const defaults = inner(xml, 'w:rPrDefault');
  const defaultRun = defaults === undefined ? undefined : inner(defaults, 'w:rPr');
  const defaultCaps = capsIn(defaultRun) ?? false;
  const defaultHidden = hiddenIn(defaultRun) ?? false;
  const defaultMarks = emphasisIn(defaultRun);

  /** The first value the chain sets, walking from the style to its bases; a loop ends the walk. */
  function along<T>(styleId: string | null, pick: (entry: StyleEntry) => T | null): T | null {
    let id = styleId;
    for (let step = 0; id !== null && step < CHAIN_LIMIT; step++) {
      const entry = entries.get(id);
      if (!entry) return null;
      const value = pick(entry);
      if (value !== null) return value;
      id = entry.basedOn;
    }
    return null;
  }
  return {
    caps: (styleId) => along(styleId, (entry) => entry.caps),
    hidden: (styleId) => along(styleId, (entry) => entry.hidden),
    emphasis: (styleId, kind) => along(styleId, (entry) => entry.emphasis[kind]),
    indent: (styleId) => along(styleId, (entry) => entry.indent),
    list: (styleId) => along(styleId, (entry) => entry.list),
    defaultCaps,
    defaultHidden,
    defaultEmphasis: {
      bold: defaultMarks.bold ?? false,
      italic: defaultMarks.italic ?? false,
      underline: defaultMarks.underline ?? false,
    },
    defaultParagraphStyle,
  };
}
