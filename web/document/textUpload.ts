// A long text crosses to the native side in pieces, so that no step on the page's main thread
// grows with the script: each piece is read from the editor's own text and encoded in a task of
// its own, and the command that uses the text names the upload instead of carrying it.
import { contentReader, contentString, type TextContent } from '../screenplay/textSource';

/** Texts up to this many UTF-16 units still go whole in one request. */
export const LONG_TEXT_UNITS = 256 * 1024;
/** UTF-16 units read and encoded per piece: a few milliseconds of work each. */
export const PIECE_UNITS = 256 * 1024;

/** What the upload is for: a newer upload for the same purpose replaces the older one. */
export type UploadPurpose = 'save' | 'recovery';

export interface UploadChannel {
  begin(purpose: UploadPurpose): Promise<number>;
  append(id: number, bytes: Uint8Array): Promise<void>;
}

/** The text a command carries: the string itself, or the upload holding it. */
export type TextArgument = { contents: string } | { uploadId: number };

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Sends `content` a piece at a time, each awaited before the next is read; resolves to the upload's id. */
export async function uploadText(
  content: TextContent,
  purpose: UploadPurpose,
  channel: UploadChannel,
  pieceUnits = PIECE_UNITS,
): Promise<number> {
  const reader = contentReader(content);
  const encoder = new TextEncoder();
  const id = await channel.begin(purpose);
  let from = 0;
  while (from < reader.length) {
    let to = Math.min(reader.length, from + pieceUnits);
    let piece = reader.slice(from, to);
    // A character written as two units stays whole: the encoder would turn a lone half into U+FFFD.
    if (to < reader.length && piece.length > 1 && isHighSurrogate(piece.charCodeAt(piece.length - 1))) {
      piece = piece.slice(0, -1);
      to -= 1;
    }
    const bytes = encoder.encode(piece);
    // Reading and encoding a piece is one task, handing it to the request another.
    await nextTask();
    await channel.append(id, bytes);
    from = to;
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
