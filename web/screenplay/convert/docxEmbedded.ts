// The chunks a Word document embeds, found through its relationships and read by their kind.

import { readPartBytes, readPartXml } from './docxArchive';
import { partFolder } from './docxPackage';
import { chunkKind, chunkTargets, decodeChunk, htmlParagraphs, rtfParagraphs, textParagraphs, webArchivePage } from './docxChunks';
import { carryNotes, type DocxNotes } from './docxNotes';
import type { DocxParagraph } from './docxTypes';
import type { ChunkReader } from './docxXml';

/** Documents inside documents past this are not opened: real files embed one level, seldom two. */
// All of a document's chunks together: the largest script the program opens. A file that names
// one large chunk a thousand times is not unpacked a thousand times.
const MAX_CHUNK_BYTES = 16 * 2 ** 20;

const MAX_EMBEDDING = 4;

const KIND_NAMES = {
  word: 'an embedded Word document',
  web: 'an embedded web page',
  archive: 'an embedded web page',
  text: 'an embedded text file',
  rich: 'an embedded rich text file',
} as const;

/** The sentence for the writer when part of the file could not be read, or null when all of it was. */
export function unreadNotice(unread: readonly string[]): string | null {
  if (unread.length === 0) return null;
  return `Part of this Word document could not be read (${[...new Set(unread)].join(', ')}), so its text is not in the script.`;
}

/**
 * The reader of a document's embedded chunks; `readWord` reads an embedded Word document (with its
 * own styles, lists and notes). What cannot be read is named in `unread` and left out.
 */
export function embeddedChunks(
  bytes: Uint8Array,
  relationshipsPart: string,
  depth: number,
  unread: string[],
  readWord: (inner: Uint8Array) => { paragraphs: DocxParagraph[]; notes: DocxNotes },
): ChunkReader {
  let targets: Map<string, string> | null = null;
  let left = MAX_CHUNK_BYTES;
  return (id) => {
    targets ??= chunkTargets(readPartXml(bytes, relationshipsPart), partFolder(partFolder(relationshipsPart)));
    const part = targets.get(id);
    const kind = part === undefined ? null : chunkKind(part);
    if (part === undefined || kind === null) {
      unread.push('an embedded file');
      return [];
    }
    try {
      const data = left > 0 ? readPartBytes(bytes, part, { maxXmlBytes: left }) : null;
      if (data === null) throw new Error('The chunk is missing, or past what the document may hold.');
      left -= data.length;
      switch (kind) {
        case 'word': {
          if (depth + 1 >= MAX_EMBEDDING) throw new Error('Embedded too deep.');
          const inner = readWord(data);
          const hidden = inner.notes.hidden as Map<string, string>;
          // Its lists are numbered already, by its own numbering; its notes go where this one's are kept.
          return inner.paragraphs.map(({ list: _list, notes, row, ...paragraph }) => {
            const carried = notes ? carryNotes(notes, inner.notes, hidden) : '';
            // Its rows counted apart from this document's, so that none is taken for one of them.
            const own = row === undefined ? paragraph : { ...paragraph, row: -row - 1 };
            return carried === '' ? own : { ...own, notes: carried };
          });
        }
        case 'web':
          return htmlParagraphs(decodeChunk(data));
        case 'archive': {
          const page = webArchivePage(data);
          if (page === null) throw new Error('No page in the archive.');
          return htmlParagraphs(page);
        }
        case 'text':
          return textParagraphs(decodeChunk(data));
        case 'rich':
          return rtfParagraphs(new TextDecoder('latin1').decode(data));
      }
    } catch {
      unread.push(KIND_NAMES[kind]);
      return [];
    }
  };
}
