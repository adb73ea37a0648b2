// A long text crosses to the native side in pieces, so that no step on the page's main thread
// grows with the script: each piece is read from the editor's own lines and encoded in a task of
// its own, and the command that uses the text names the upload instead of carrying it.
import type { Text } from '@codemirror/state';
import { contentString, givenPieces, type TextContent } from '../screenplay/textSource';
import { nextTask } from '../shell/nextTask';

/** Texts up to this many UTF-16 units still go whole in one request. */
export const LONG_TEXT_UNITS = 256 * 1024;
/** The most bytes a piece holds. */
export const PIECE_BYTES = 1024 * 1024;
/** How long one task may read and encode a piece; a piece whose time is up is sent as it is. */
export const PIECE_BUDGET_MS = 8;
/** A text is read this many units at a time. */
export const STRING_CHUNK_UNITS = 64 * 1024;

/** What the upload is for: a newer upload for the same purpose replaces the older one. */
export type UploadPurpose = 'save' | 'recovery';

export interface UploadChannel {
  begin(purpose: UploadPurpose): Promise<number>;
  /** Sends a piece; `bytes` may be read again for the next piece once this has settled. */
  append(id: number, bytes: Uint8Array): Promise<void>;
}

/** The text a command carries: the string itself, or the upload holding it. */
export type TextArgument = { contents: string } | { uploadId: number };

/** The strings that, joined, read as the text, one at a time; null at the end. */
type Chunks = () => string | null;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function stringChunks(text: string): Chunks {
  let from = 0;
  return () => {
    if (from >= text.length) return null;
    let to = Math.min(text.length, from + STRING_CHUNK_UNITS);
    // A character written as two units stays whole: the encoder would turn a lone half into U+FFFD.
    if (to < text.length && isHighSurrogate(text.charCodeAt(to - 1))) to -= 1;
    const chunk = text.slice(from, to);
    from = to;
    return chunk;
  };
}

/** The chunks of each piece in turn: pieces as a file was read, which keep a character whole. */
function piecesChunks(pieces: readonly string[]): Chunks {
  let at = 0;
  let chunks = stringChunks(pieces[0] ?? '');
  return () => {
    for (;;) {
      const chunk = chunks();
      if (chunk !== null || ++at >= pieces.length) return chunk;
      chunks = stringChunks(pieces[at]);
    }
  };
}

/**
 * An editor text is read from its own lines a block at a time, never made one string. A line at a
 * time cost an encoder call and a view of the buffer per line, 800,000 of each for the largest
 * script, about a second of the page's thread in every autosave while the writer typed. One read
 * with its line breaks kept ("\r\n") reads as the string or the parts it was given.
 */
function chunksOf(content: TextContent): Chunks {
  if (typeof content === 'string') return stringChunks(content);
  const given = givenPieces(content);
  if (given !== undefined && given.some((piece) => piece.includes('\r'))) return piecesChunks(given);
  const doc = content as Text;
  let from = 0;
  return () => {
    if (from >= doc.length) return null;
    let to = Math.min(doc.length, from + STRING_CHUNK_UNITS);
    let chunk = doc.sliceString(from, to);
    // A character written as two units stays whole: the encoder would turn a lone half into U+FFFD.
    if (to < doc.length && isHighSurrogate(chunk.charCodeAt(chunk.length - 1))) {
      to -= 1;
      chunk = chunk.slice(0, -1);
    }
    from = to;
    return chunk;
  };
}

/** Sends `content` a piece at a time, each awaited before the next is read; resolves to the upload's id. */
export async function uploadText(
  content: TextContent,
  purpose: UploadPurpose,
  channel: UploadChannel,
  pieceBytes = PIECE_BYTES,
  now: () => number = () => performance.now(),
): Promise<number> {
  const next = chunksOf(content);
  const encoder = new TextEncoder();
  // One buffer for every piece (room for a character of four bytes at least): each piece is
  // answered before the next is read into it, so an autosave leaves no megabytes to collect.
  const buffer = new Uint8Array(Math.max(4, pieceBytes));
  const id = await channel.begin(purpose);
  let rest = next();
  while (rest !== null) {
    const started = now();
    let filled = 0;
    while (rest !== null) {
      const { read = 0, written = 0 } = encoder.encodeInto(rest, buffer.subarray(filled));
      filled += written;
      if (read < rest.length) {
        // Full: the rest of this string begins the next piece (a character is never cut).
        rest = rest.slice(read);
        break;
      }
      rest = next();
      if (now() - started >= PIECE_BUDGET_MS) break;
    }
    if (filled === 0) continue;
    // Reading and encoding a piece is one task, handing it to the request another.
    await nextTask();
    await channel.append(id, buffer.subarray(0, filled));
  }
  return id;
}

/** A short text as its string; a long one uploaded first. */
export async function textArgument(
  content: TextContent,
  purpose: UploadPurpose,
  channel: UploadChannel,
): Promise<TextArgument> {
  if (content.length <= LONG_TEXT_UNITS) return { contents: contentString(content) };
  return { uploadId: await uploadText(content, purpose, channel) };
}
