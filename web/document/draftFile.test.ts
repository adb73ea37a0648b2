import { describe, expect, it, vi } from 'vitest';
import { openDraftAsFile, type DraftFileSteps } from './draftFile';
import type { SavedFile } from './records';
import type { OpenDraftOutcome, SaveDraftOperation } from './types';

const SAVED: SavedFile = { path: '/scripts/Pilot.fountain', name: 'Pilot.fountain', modifiedMs: 1 };

/** The editor's side: `save` says whether the writer let the draft be written first. */
function opening(outcome: (saved: SavedFile | null) => OpenDraftOutcome, save = true) {
  const written: string[] = [];
  const link = vi.fn(async (_path: string) => undefined);
  const saveAs = vi.fn(async () => SAVED);
  const steps: DraftFileSteps = {
    text: 'INT. ROOM',
    suggestedName: 'Pilot.fountain',
    open: async (_text: string, saveDraft: SaveDraftOperation) => outcome(save ? ((await saveDraft()) ?? null) : null),
    saveAs,
    link,
    linkFailure: () => 'The keychain was locked.',
    fileName: (path) => path.slice(path.lastIndexOf('/') + 1),
    written: (path) => written.push(path),
  };
  return { steps, written, link, saveAs };
}

describe('openDraftAsFile', () => {
  it.each<[string, (saved: SavedFile | null) => OpenDraftOutcome, boolean, unknown, string[]]>([
    ['the writer keeps the current script before anything is written', () => ({ state: 'cancelled' }), false, { state: 'cancelled' }, []],
    [
      'the file cannot be opened',
      () => ({ state: 'failed', message: 'The disk is full.' }),
      false,
      { state: 'failed', message: 'The disk is full.', reference: null },
      [],
    ],
    [
      'the draft is written but the writer keeps the current script',
      (saved) => ({ state: 'kept', path: saved!.path, name: saved!.name }),
      true,
      {
        state: 'failed',
        message:
          'The draft was saved as “Pilot.fountain”, but it was not opened because this script has unsaved changes. Open it from the File menu, then choose its draft to sync it.',
        reference: null,
      },
      [SAVED.path],
    ],
    ['the draft is opened and linked', (saved) => ({ state: 'opened', path: saved!.path }), true, { state: 'opened', path: SAVED.path }, [SAVED.path]],
  ])('%s', async (_name, outcome, save, result, written) => {
    const run = opening(outcome, save);
    await expect(openDraftAsFile(run.steps)).resolves.toEqual(result);
    expect([...new Set(run.written)]).toEqual(written);
    expect(run.link.mock.calls).toEqual((result as { state: string }).state === 'opened' ? [[SAVED.path]] : []);
    if (save) expect(run.saveAs).toHaveBeenCalledWith('Pilot.fountain', 'INT. ROOM');
  });

  it('leaves a file opened but not linked open, naming it and how to link it', async () => {
    const run = opening((saved) => ({ state: 'opened', path: saved!.path }));
    run.link.mockRejectedValue({ kind: 'keychain', message: 'locked' });
    await expect(openDraftAsFile(run.steps)).resolves.toEqual({
      state: 'failed',
      message:
        'The draft is open and saved as “Pilot.fountain”, but syncing could not be set up. The keychain was locked. Choose the draft again from the File menu.',
      reference: null,
    });
    expect(run.written).toContain(SAVED.path);
  });

  it('passes on a failure before the file is open, for the caller to word', async () => {
    const run = opening(() => ({ state: 'cancelled' }));
    run.saveAs.mockRejectedValue({ kind: 'offline', message: "Can't reach Quorvallen." });
    await expect(openDraftAsFile(run.steps)).rejects.toEqual({ kind: 'offline', message: "Can't reach Quorvallen." });
    expect(run.written).toEqual([]);
  });
});
