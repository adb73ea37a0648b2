// A large copy put on the desktop's clipboard by the native side: its text goes in pieces, as a
// save's does, and the clipboard takes it there, so the engine never takes the string at once.
import type { Text } from '@codemirror/state';
import { invoke } from '../shell/bridge';
import type { LargeCopyChannel } from '../editor/largeCopy';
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
