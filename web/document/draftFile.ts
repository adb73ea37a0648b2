// Opening a draft from the service as a file of its own: the draft's text is written to a new file
// the writer names, opened in place of the current script (`openDraftFile` asks about unsaved changes
// first), and the new file is linked to the draft.
import type { SavedFile } from './records';
import type { OpenDraftOutcome, SaveDraftOperation } from './types';

export type OpenResult =
  | { state: 'opened'; path: string }
  | { state: 'cancelled' }
  | { state: 'failed'; message: string; reference: string | null };

export interface DraftFileSteps {
  /** The draft's text, and the file name suggested for it. */
  text: string;
  suggestedName: string;
  /** Opens the text in place of the current script, once `saveDraft` has written it. */
  open(text: string, saveDraft: SaveDraftOperation): Promise<OpenDraftOutcome>;
  /** Writes the text to a new file the writer names; null when they cancel. */
  saveAs(suggestedName: string, text: string): Promise<SavedFile | null>;
  /** Links the opened file to the draft. */
  link(path: string): Promise<void>;
  /** The sentence that says why linking failed. */
  linkFailure(failure: unknown): string;
  /** The name the writer knows the file at `path` by. */
  fileName(path: string): string;
  /** Told the path of each file written, even when opening or linking it then fails. */
  written(path: string): void;
}

/** Failures before the file is open reject; a file opened but not linked is a failed result naming it. */
export async function openDraftAsFile(steps: DraftFileSteps): Promise<OpenResult> {
  const saveDraft = async (): Promise<SavedFile | null> => {
    const saved = await steps.saveAs(steps.suggestedName, steps.text);
    if (saved) steps.written(saved.path);
    return saved ?? null;
  };
  const outcome = await steps.open(steps.text, saveDraft);
  if (outcome.state === 'cancelled') return { state: 'cancelled' };
  if (outcome.state === 'failed') return { state: 'failed', message: outcome.message, reference: null };
  if (outcome.state === 'kept') {
    return {
      state: 'failed',
      message: `The draft was saved as “${outcome.name}”, but it was not opened because this script has unsaved changes. Open it from the File menu, then choose its draft to sync it.`,
      reference: null,
    };
  }
  steps.written(outcome.path);
  try {
    await steps.link(outcome.path);
    return { state: 'opened', path: outcome.path };
  } catch (failure) {
    return {
      state: 'failed',
      message: `The draft is open and saved as “${steps.fileName(outcome.path)}”, but syncing could not be set up. ${steps.linkFailure(failure)} Choose the draft again from the File menu.`,
      reference: null,
    };
  }
}
