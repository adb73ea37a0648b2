// The open document as the sync controller sees it, for tests: an editor text, a saved text, and
// saves and remote texts applied the way the document controller applies them.
import type { RemoteTextOutcome, SyncDocument } from '../../document/types';
import type { SyncHost } from '../syncController';

export class FakeDocument {
  path: string | null;
  text: string;
  savedText: string;
  /** Every text written to the file, in order. */
  readonly saves: string[] = [];
  /** When set, saves fail and leave the file as it was. */
  failSaves = false;
  /** Runs after an applied remote text is shown and before it is saved (typing meanwhile). */
  duringApply: (() => void) | null = null;
  onSaved: (() => void) | null = null;

  constructor(path: string | null, text = '') {
    this.path = path;
    this.text = text;
    this.savedText = text;
  }

  type(text: string): void {
    this.text = text;
  }

  saveNow(): boolean {
    if (this.failSaves) return false;
    this.savedText = this.text;
    this.saves.push(this.text);
    this.onSaved?.();
    return true;
  }

  host(): SyncHost {
    return {
      document: (): SyncDocument => ({
        path: this.path,
        length: this.text.length,
        savedLength: this.savedText.length,
        unsaved: this.text !== this.savedText,
        text: this.text,
        savedText: this.savedText,
      }),
      save: async () => {
        this.saveNow();
      },
      saveQuietly: async () => {
        this.saveNow();
      },
      applyRemote: async (path, text, expected): Promise<RemoteTextOutcome> => {
        if (path !== this.path) return 'gone';
        if (this.text !== expected || this.savedText !== expected) return 'changed';
        this.text = text;
        await Promise.resolve();
        this.duringApply?.();
        // The save writes whatever the editor holds by then, typing included.
        this.saveNow();
        return this.savedText === text ? 'applied' : 'unsaved';
      },
    };
  }
}
