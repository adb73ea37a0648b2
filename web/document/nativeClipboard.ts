// The desktop's clipboard through the native side. A large copy: its text goes in pieces, as a
// save's does, and the clipboard takes it there, so the engine never takes the string at once. A
// paste: the native side reads the clipboard and answers its length and a short text at once; a
// long one is taken a slice at a time (about a megabyte each), so that no one message carries it
// whole: 16 MB in one answer held both processes' message threads and the page's for seconds.
import type { Text } from '@codemirror/state';
import { invoke } from '../shell/bridge';
import type { LargeCopyChannel } from '../editor/largeCopy';
import type { PasteSource } from '../editor/largePasteRead';
import { nativeUploads } from './fileCommands';
import { uploadText, type UploadChannel } from './textUpload';

/** Sends `content` through `uploads`, then has the native clipboard take it; rejects with the native sentence. */
export function clipboardThrough(uploads: UploadChannel, setText: (uploadId: number) => Promise<unknown>): LargeCopyChannel {
  return {
    async put(content: Text) {
      await setText(await uploadText(content, 'clipboard', uploads));
    },
  };
}

export const nativeClipboard = clipboardThrough(nativeUploads, (uploadId) => invoke<null>('clipboard_set_text', { uploadId }));

/** The native side's answer to a read of the clipboard: the text itself, or the id to take it by. */
export type ClipboardAnswer = { length: number; text: string } | { length: number; readId: number };

/** One slice of a long text: its text, and the byte the next starts at (null after the last). */
export interface PastedSlice {
  text: string;
  next: number | null;
}

/** Takes the slices from the first on, each from where the last said, and joins them. */
export async function takeInSlices(takeSlice: (from: number) => Promise<PastedSlice>): Promise<string> {
  const pieces: string[] = [];
  for (let from: number | null = 0; from !== null; ) {
    const slice: PastedSlice = await takeSlice(from);
    // A slice that does not move on would be asked for again and again.
    if (slice.next !== null && !(slice.next > from)) throw new Error(`the clipboard's slice at ${from} did not move on`);
    pieces.push(slice.text);
    from = slice.next;
  }
  return pieces.join('');
}

/** Reads through `read`, a long text then taken in slices through `take`; both reject with the native sentence. */
export function pastesThrough(read: () => Promise<ClipboardAnswer>, take: (readId: number, from: number) => Promise<PastedSlice>): PasteSource {
  return {
    async read() {
      const answer = await read();
      return {
        length: answer.length,
        text: async () => ('text' in answer ? answer.text : takeInSlices((from) => take(answer.readId, from))),
      };
    },
  };
}

export const nativePastes = pastesThrough(
  () => invoke<ClipboardAnswer>('clipboard_read_text'),
  (readId, from) => invoke<PastedSlice>('clipboard_take_text', { readId, from }),
);
