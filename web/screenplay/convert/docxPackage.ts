// Where a Word file keeps its parts. The package's own relationships name the main document
// part: Word on the web names it "document2.xml", and its styles "styles2.xml"; read only under
// the usual names, such a file was refused as no Word document at all.

import { decodeXmlEntities } from './xmlEntities';

export interface Relationship {
  id: string;
  /** The last segment of its type ("officeDocument", "styles", "aFChunk"): the same in the strict and the transitional namespaces. */
  kind: string;
  /** The part it points to, as a path in the archive; null for an address outside the file. */
  part: string | null;
}

/** A part's path in the archive from a target written relative to `folder` ("" for the package root). */
export function resolvePart(folder: string, target: string): string {
  const parts = (target.startsWith('/') ? target.slice(1) : folder === '' ? target : `${folder}/${target}`).split('/');
  const out: string[] = [];
  for (const part of parts) {
    if (part === '..') out.pop();
    else if (part !== '.' && part !== '') out.push(part);
  }
  return out.join('/');
}

/** The relationships a relationships part lists, their targets resolved from `folder`. */
export function relationships(xml: string | null, folder: string): Relationship[] {
  if (xml === null) return [];
  const found: Relationship[] = [];
  for (const [element] of xml.matchAll(/<(?:\w+:)?Relationship\b[^>]*>/g)) {
    const attribute = (name: string) => new RegExp(`\\b${name}\\s*=\\s*["']([^"']*)["']`).exec(element)?.[1];
    const id = attribute('Id');
    const target = attribute('Target');
    if (id === undefined || target === undefined) continue;
    const kind = /([^/]*)$/.exec(attribute('Type') ?? '')?.[1] ?? '';
    const part = attribute('TargetMode') === 'External' ? null : resolvePart(folder, decodeXmlEntities(target));
    found.push({ id, kind, part });
  }
  return found;
}

/** The folder a part stands in, and the relationships part beside it. */
export function partFolder(part: string): string {
  return part.includes('/') ? part.slice(0, part.lastIndexOf('/')) : '';
}

export function relationshipsPartOf(part: string): string {
  const folder = partFolder(part);
  const name = part.slice(folder === '' ? 0 : folder.length + 1);
  return `${folder === '' ? '' : `${folder}/`}_rels/${name}.rels`;
}

/** The parts the import reads, by where the file says they are. */
export interface DocxParts {
  document: string;
  /** The document's own relationships: its styles, notes, lists and embedded chunks. */
  relationships: string;
  styles: string;
  numbering: string;
  footnotes: string;
  endnotes: string;
  comments: string;
  /** The page headers and footers. */
  pageFurniture: string[];
}

export const PACKAGE_RELATIONSHIPS = '_rels/.rels';

const USUAL_NAMES = { styles: 'styles.xml', numbering: 'numbering.xml', footnotes: 'footnotes.xml', endnotes: 'endnotes.xml', comments: 'comments.xml' } as const;

/**
 * The parts named by the file's relationships, each under its usual name where the file names none;
 * `read` gives a part's text, or null when the file has no such part.
 */
export function docxParts(read: (part: string) => string | null): DocxParts {
  const main = relationships(read(PACKAGE_RELATIONSHIPS), '').find((relationship) => relationship.kind === 'officeDocument' && relationship.part !== null);
  const document = main?.part ?? 'word/document.xml';
  const folder = partFolder(document);
  const relationshipsPart = relationshipsPartOf(document);
  const own = relationships(read(relationshipsPart), folder);
  const named = (kind: keyof typeof USUAL_NAMES) =>
    own.find((relationship) => relationship.kind === kind && relationship.part !== null)?.part ?? resolvePart(folder, USUAL_NAMES[kind]);
  return {
    document,
    relationships: relationshipsPart,
    styles: named('styles'),
    numbering: named('numbering'),
    footnotes: named('footnotes'),
    endnotes: named('endnotes'),
    comments: named('comments'),
    pageFurniture: own.flatMap((relationship) => ((relationship.kind === 'header' || relationship.kind === 'footer') && relationship.part !== null ? [relationship.part] : [])),
  };
}
