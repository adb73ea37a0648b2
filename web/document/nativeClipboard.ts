// The desktop's clipboard through the native side. A large copy: its text goes in pieces, as a
// save's does, and the clipboard takes it there, so the engine never takes the string at once. A
// paste: the native side reads the clipboard and answers its length and a short text at once; a
// long one is taken by a second command, whose answer the bridge reads in steps as it reads an
// opened script.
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

/** Reads through `read`, a long text then taken through `take`; both reject with the native sentence. */
export function pastesThrough(read: () => Promise<ClipboardAnswer>, take: (readId: number) => Promise<string>): PasteSource {
  return {
    async read() {
      const answer = await read();
      return { length: answer.length, text: async () => ('text' in answer ? answer.text : take(answer.readId)) };
    },
  };
}

export const nativePastes = pastesThrough(
  () => invoke<ClipboardAnswer>('clipboard_read_text'),
  (readId) => invoke<string>('clipboard_take_text', { readId }),
);
