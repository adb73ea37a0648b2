// A long text crosses to the native side in pieces, so that no step on the page's main thread
// grows with the script: each piece is read from the editor's own lines and encoded in a task of
// its own, and the command that uses the text names the upload instead of carrying it.
import type { Text } from '@codemirror/state';
import { contentReader, contentString, givenPieces, type TextContent } from '../screenplay/textSource';
import { nextTask } from '../shell/nextTask';
import { sliceToHand, type TextSlice } from '../screenplay/convert/textSlices';

/** Texts up to this many UTF-16 units still go whole in one request. */
export const LONG_TEXT_UNITS = 256 * 1024;
/** The most bytes a piece holds. */
export const PIECE_BYTES = 1024 * 1024;
/** How long one task may read and encode a piece; a piece whose time is up is sent as it is. */
export const PIECE_BUDGET_MS = 8;
/** Units encoded between two readings of the clock. */
export const STRING_CHUNK_UNITS = 64 * 1024;

/** What the upload is for: a newer upload for the same purpose replaces the older one. */
export type UploadPurpose = 'save' | 'recovery' | 'export' | 'clipboard';

export interface UploadChannel {
  begin(purpose: UploadPurpose): Promise<number>;
  /** Sends a piece; `bytes` may be read again for the next piece once this has settled. */
  append(id: number, bytes: Uint8Array): Promise<void>;
}

/** The text a command carries: the string itself, or the upload holding it. */
export type TextArgument = { contents: string } | { uploadId: number };

/** The strings that, joined, read as the text, one at a time; null at the end. */
type Strings = () => string | null;

function oneString(text: string): Strings {
  let read = false;
  return () => {
    if (read) return null;
    read = true;
    return text;
  };
}

function eachOf(pieces: readonly string[]): Strings {
  let at = 0;
  return () => (at < pieces.length ? pieces[at++] : null);
}

/**
 * An editor text is read as the strings it already holds, its lines and the breaks between them;
 * one given with its line breaks kept ("\r\n") as the string or the parts it was given. Nothing is
 * sliced or joined: the 64K strings an autosave of the largest script used to make came to 16 MB
 * for the engine to collect each time.
 */
function stringsOf(content: TextContent): Strings {
  if (typeof content === 'string') return oneString(content);
  const given = givenPieces(content);
  if (given !== undefined && given.some((piece) => piece.includes('\r'))) return eachOf(given);
  const lines = (content as Text).iter();
  return () => {
    lines.next();
    return lines.done ? null : lines.value;
  };
}

const REPLACEMENT = 0xfffd;

/**
 * Writes `text` from unit `from` into `out` from byte `at` as UTF-8, as the platform's encoder
 * would (a lone half of a pair as U+FFFD), until `units` are read or the next character does not
 * fit; never cuts a character. Answers the unit it stopped at; `written.bytes` the byte.
 */
function encodeUnits(text: string, from: number, units: number, out: Uint8Array, at: number, written: { bytes: number }): number {
  const end = Math.min(text.length, from + units);
  let i = from;
  let o = at;
  const room = out.length;
  while (i < end) {
    let code = text.charCodeAt(i);
    if (code < 0x80) {
      if (o >= room) break;
      out[o++] = code;
      i++;
      continue;
    }
    let width = 1;
    if (code >= 0xd800 && code <= 0xdfff) {
      const low = code <= 0xdbff && i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (low >= 0xdc00 && low <= 0xdfff) {
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        width = 2;
      } else code = REPLACEMENT;
    }
    if (code < 0x800) {
      if (o + 2 > room) break;
      out[o++] = 0xc0 | (code >> 6);
    } else if (code < 0x10000) {
      if (o + 3 > room) break;
      out[o++] = 0xe0 | (code >> 12);
      out[o++] = 0x80 | ((code >> 6) & 0x3f);
    } else {
      if (o + 4 > room) break;
      out[o++] = 0xf0 | (code >> 18);
      out[o++] = 0x80 | ((code >> 12) & 0x3f);
      out[o++] = 0x80 | ((code >> 6) & 0x3f);
    }
    out[o++] = 0x80 | (code & 0x3f);
    i += width;
  }
  written.bytes = o;
  return i;
}

/**
 * Sends `content` a piece at a time, each awaited before the next is read; resolves to the upload's
 * id. The text is encoded from the strings it holds straight into one buffer, so an autosave makes
 * no strings and leaves nothing to collect but a few small objects.
 */
export async function uploadText(
  content: TextContent,
  purpose: UploadPurpose,
  channel: UploadChannel,
  pieceBytes = PIECE_BYTES,
  now: () => number = () => performance.now(),
): Promise<number> {
  const next = stringsOf(content);
  // One buffer for every piece (room for a character of four bytes at least): each piece is
  // answered before the next is read into it.
  const buffer = new Uint8Array(Math.max(4, pieceBytes));
  const written = { bytes: 0 };
  const id = await channel.begin(purpose);
  let text = next();
  let at = 0;
  while (text !== null) {
    const started = now();
    let filled = 0;
    // The clock is read every block of units, and a piece whose time is up is sent as it is.
    let block = STRING_CHUNK_UNITS;
    while (text !== null) {
      const stopped = encodeUnits(text, at, block, buffer, filled, written);
      block -= stopped - at;
      filled = written.bytes;
      const ended = stopped >= text.length;
      at = stopped;
      if (ended) {
        text = next();
        at = 0;
      } else if (block > 0) {
        // Full: the rest of this string begins the next piece.
        break;
      }
      if (block <= 0) {
        if (now() - started >= PIECE_BUDGET_MS) break;
        block = STRING_CHUNK_UNITS;
      }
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

/** An export as made: a text (the Fountain copy: the editor's own) or bytes (the PDF, the Final Draft file). */
export type ExportContent = TextContent | Uint8Array;

export function isExportBytes(content: ExportContent): content is Uint8Array {
  return ArrayBuffer.isView(content);
}

/** Units read in one task when a text is read as slices. */
export const STRING_STEP_UNITS = 1 << 18;

const isHighHalf = (code: number) => code >= 0xd800 && code <= 0xdbff;

/**
 * The text as slices that, joined, read as `contentString` reads it, one slice read and encoded a
 * task, never cut between the halves of a pair: for work that needs it whole in a worker, which
 * joins them. At 16 MiB reading it in one go held the window at the click, and posting it as
 * strings held it as long as their copy took.
 */
export async function slicesInSteps(content: TextContent, stepUnits = STRING_STEP_UNITS): Promise<TextSlice[]> {
  if (typeof content === 'string' || content.length <= stepUnits) return [contentString(content)];
  const reader = contentReader(content);
  const slices: TextSlice[] = [];
  for (let at = 0; at < reader.length; ) {
    await nextTask();
    let end = Math.min(reader.length, at + stepUnits);
    let text = reader.slice(at, end);
    if (end < reader.length && isHighHalf(text.charCodeAt(text.length - 1))) {
      text += reader.slice(end, end + 1);
      end++;
    }
    slices.push(sliceToHand(text));
    at = end;
  }
  return slices;
}

/** An export handed over: its upload and the number of bytes it holds. */
export interface UploadedExport {
  uploadId: number;
  bytes: number;
}

/** Whether the export is small enough to go in the request that saves it. */
export function fitsOneRequest(content: ExportContent): boolean {
  return isExportBytes(content) ? content.length <= PIECE_BYTES : content.length <= LONG_TEXT_UNITS;
}

/**
 * Hands an export over in pieces: a text encoded a piece a task, as a save's text is, so the
 * 45 MB of a long Final Draft file are never encoded in one go; bytes sent a slice a task. The
 * count of bytes sent goes with the command, which writes only an upload of that size.
 */
export async function uploadExport(
  content: ExportContent,
  channel: UploadChannel,
  pieceBytes = PIECE_BYTES,
): Promise<UploadedExport> {
  let sent = 0;
  const counted: UploadChannel = {
    begin: channel.begin,
    append: async (id, bytes) => {
      await channel.append(id, bytes);
      sent += bytes.length;
    },
  };
  if (!isExportBytes(content)) {
    const uploadId = await uploadText(content, 'export', counted, pieceBytes);
    return { uploadId, bytes: sent };
  }
  const uploadId = await channel.begin('export');
  for (let at = 0; at < content.length; at += pieceBytes) {
    await nextTask();
    await counted.append(uploadId, content.subarray(at, Math.min(content.length, at + pieceBytes)));
  }
  return { uploadId, bytes: sent };
}
