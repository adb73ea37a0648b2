import { Text } from '@codemirror/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { contentString } from '../screenplay/textSource';
import { installFakeNative, type FakeNative } from '../shell/testing/fakeNative';
import {
  browserFileCommands,
  defaultFileCommands,
  desktopFileCommands,
  DESKTOP_ONLY_MESSAGE,
  type FileCommands,
} from './fileCommands';
import type { Recovery } from './records';
import { isExportBytes, LONG_TEXT_UNITS, type ExportContent } from './textUpload';
import { scriptDisplayName } from './scriptDisplayName';

let native: FakeNative | null = null;
afterEach(() => {
  native?.restore();
  native = null;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const RECOVERY: Recovery = { contents: 'x', path: '/s/A.fountain', name: 'A.fountain', baseModifiedMs: 5, savedAtMs: 9 };

describe('scriptDisplayName', () => {
  it.each([
    [null, 'Untitled'],
    [undefined, 'Untitled'],
    ['', 'Untitled'],
    ['Act 1.fountain', 'Act 1'],
    ['Act 1.FOUNTAIN', 'Act 1'],
    ['Act 1.Spmd', 'Act 1'],
    ['notes.txt', 'notes'],
    ['notes.md', 'notes.md'],
    ['Act 1.spmd.txt', 'Act 1.spmd'],
    ['.fountain', '.fountain'],
    ['Act 1fountain', 'Act 1fountain'],
  ])('%j gives %j', (name, title) => {
    expect(scriptDisplayName(name)).toBe(title);
  });
});

describe('desktopFileCommands', () => {
  it.each<[string, (files: FileCommands) => Promise<unknown>, string, unknown]>([
    ['openWithDialog', (f) => f.openWithDialog(), 'open_file_dialog', {}],
    ['openRecent', (f) => f.openRecent('/s/A.fountain'), 'open_recent_file', { path: '/s/A.fountain' }],
    [
      'save',
      (f) => f.save('/s/A.fountain', 'text', { expectedModifiedMs: 5, overwriteChanged: false }),
      'save_file',
      { path: '/s/A.fountain', contents: 'text', expectedModifiedMs: 5, overwriteChanged: false },
    ],
    ['saveAs', (f) => f.saveAs('text', 'Untitled.fountain'), 'save_file_as', { contents: 'text', suggestedName: 'Untitled.fountain' }],
    ['recent', (f) => f.recent(), 'recent_files', {}],
    ['fileModified', (f) => f.fileModified('/s/A.fountain'), 'file_modified', { path: '/s/A.fountain' }],
    [
      'writeRecovery',
      (f) => f.writeRecovery({ ...RECOVERY, path: null, name: null, baseModifiedMs: null }),
      'write_recovery',
      { contents: 'x', path: null, name: null, baseModifiedMs: null, savedAtMs: 9 },
    ],
    ['readRecovery', (f) => f.readRecovery(), 'read_recovery', {}],
    ['clearRecovery', (f) => f.clearRecovery(), 'clear_recovery', {}],
    ['reopenLast', (f) => f.reopenLast(), 'reopen_last_script', {}],
    ['setLastScript', (f) => f.setLastScript(null), 'set_last_script', { path: null }],
  ])('%s calls %s', async (_, run, command, args) => {
    native = installFakeNative();
    await run(desktopFileCommands);
    expect(native.calls).toEqual([{ command, args }]);
  });

  it('hands back answers and rejects with the native sentence', async () => {
    native = installFakeNative();
    native.respond('save_file', () => ({ kind: 'changedOnDisk', diskModifiedMs: 12 }));
    await expect(
      desktopFileCommands.save('/s/A.fountain', 't', { expectedModifiedMs: 5, overwriteChanged: false }),
    ).resolves.toEqual({ kind: 'changedOnDisk', diskModifiedMs: 12 });
    native.respond('open_recent_file', () => {
      throw 'That file is not in your recent files.';
    });
    await expect(desktopFileCommands.openRecent('/x')).rejects.toBe('That file is not in your recent files.');
  });

  it('sends an export as raw bytes with its kind and percent-encoded name', async () => {
    const fetchStub = vi.fn(async () => new Response(JSON.stringify('Act 1 & 2.pdf'), { status: 200 }));
    vi.stubGlobal('fetch', fetchStub);
    const bytes = new Uint8Array([37, 80, 68, 70]);
    await expect(desktopFileCommands.saveExport(bytes, 'pdf', 'Act 1 & 2.pdf')).resolves.toBe('Act 1 & 2.pdf');
    const [url, init] = fetchStub.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('ipc://localhost/save_export');
    expect(init.body).toBe(bytes);
    expect(init.headers).toMatchObject({ 'x-export-kind': 'pdf', 'x-export-name': 'Act%201%20%26%202.pdf' });
  });

  describe('a long export', () => {
    /** The native side as seen through fetch: uploads kept, and the export command's headers. */
    function nativeOverFetch(refusePiece?: number) {
      const pieces: Uint8Array[] = [];
      const exports: Array<Record<string, string>> = [];
      const answer = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });
      vi.stubGlobal(
        'fetch',
        vi.fn(async (url: string, init: RequestInit) => {
          const command = url.replace('ipc://localhost/', '');
          if (command === 'text_upload_begin') return answer(7);
          if (command === 'text_upload_append') {
            if (pieces.length === refusePiece) return answer('This export is too large to write.', 400);
            pieces.push((init.body as Uint8Array).slice());
            return answer(null);
          }
          exports.push({ command, ...(init.headers as Record<string, string>) });
          return answer('Pilot.fdx');
        }),
      );
      return { pieces, exports };
    }

    it.each<[string, ExportContent]>([
      ['text', `<Paragraph>caf\u00e9 \u{1F3AC}</Paragraph>\n`.repeat(LONG_TEXT_UNITS / 2)],
      ["the editor's text", Text.of(`caf\u00e9 \u{1F3AC}\nINT. HALL`.repeat(LONG_TEXT_UNITS / 8).split('\n'))],
      ['bytes', Uint8Array.from({ length: 3 * 1024 * 1024 + 5 }, (_, i) => i % 251)],
    ])('as %s goes in pieces, the command naming the upload and its size', async (_kind, content) => {
      const { pieces, exports } = nativeOverFetch();
      await expect(desktopFileCommands.saveExport(content, 'fdx', 'Pilot.fdx')).resolves.toBe('Pilot.fdx');
      const made = Uint8Array.from(isExportBytes(content) ? content : new TextEncoder().encode(contentString(content)));
      const joined = new Uint8Array(made.length);
      let at = 0;
      for (const piece of pieces) {
        joined.set(piece, at);
        at += piece.length;
      }
      expect(pieces.length).toBeGreaterThan(1);
      expect(at).toBe(made.length);
      expect(Buffer.compare(joined, made)).toBe(0);
      expect(exports).toEqual([
        expect.objectContaining({ command: 'save_export', 'x-upload-id': '7', 'x-export-bytes': String(made.length), 'x-export-kind': 'fdx' }),
      ]);
    });

    it('fails with the sentence of a refused piece and never asks for the file', async () => {
      const { exports } = nativeOverFetch(1);
      await expect(desktopFileCommands.saveExport('x'.repeat(LONG_TEXT_UNITS * 8), 'fountain', 'Pilot copy.fountain')).rejects.toBe(
        'This export is too large to write.',
      );
      expect(exports).toEqual([]);
    });
  });

  it.each<[string, (f: FileCommands) => Promise<boolean>, Record<string, unknown>]>([
    [
      'confirmDiscard',
      (f) => f.confirmDiscard('This script has unsaved changes. Discard them and continue?'),
      {
        title: 'Unsaved changes',
        kind: 'warning',
        message: 'This script has unsaved changes. Discard them and continue?',
        okLabel: 'Discard changes',
        cancelLabel: 'Keep editing',
      },
    ],
    [
      'confirmOverwriteChanged',
      (f) => f.confirmOverwriteChanged('Act 1.fountain'),
      {
        title: 'File changed on disk',
        kind: 'warning',
        message: '\u201cAct 1.fountain\u201d was changed by another program since you opened it. Replace it with your version?',
        okLabel: 'Replace with mine',
        cancelLabel: 'Keep both for now',
      },
    ],
  ])('%s asks with its own title, text and buttons', async (_, ask, args) => {
    native = installFakeNative();
    native.respond('plugin:dialog|message', () => true);
    await expect(ask(desktopFileCommands)).resolves.toBe(true);
    expect(native.calls).toEqual([{ command: 'plugin:dialog|message', args }]);
  });

  it.each([
    ['a new script', { ...RECOVERY, path: null, name: null }, 'a new script'],
    ['a named file', RECOVERY, '\u201cA.fountain\u201d'],
  ])('confirmRecover names %s and when the copy was kept', async (_, copy, named) => {
    native = installFakeNative();
    await desktopFileCommands.confirmRecover(copy);
    const kept = new Date(copy.savedAtMs).toLocaleString();
    expect(native.calls[0].args).toEqual({
      title: 'Recover unsaved changes',
      kind: 'info',
      message: `Quorvallen Writer closed with unsaved changes to ${named} (last kept ${kept}). Recover them?`,
      okLabel: 'Recover',
      cancelLabel: 'Discard',
    });
  });

  it.each([
    [true, true],
    [false, false],
    ['Discard changes', true],
    ['Keep editing', false],
    [null, false],
  ])('a dialog answering %j counts as %s', async (answer, yes) => {
    native = installFakeNative();
    native.respond('plugin:dialog|message', () => answer);
    await expect(desktopFileCommands.confirmDiscard('?')).resolves.toBe(yes);
  });
});

describe('the unsaved copy\u2019s commands', () => {
  const order = (calls: { command: string }[]) =>
    calls.map((call) => call.command).filter((command) => command !== 'text_upload_append');

  it('send a clear only once the write asked before it has answered, a long copy\u2019s upload included', async () => {
    native = installFakeNative();
    native.respond('text_upload_begin', () => 1);
    const releaseUpload = native.hold('text_upload_append');
    const written = desktopFileCommands.writeRecovery({ ...RECOVERY, contents: 'x'.repeat(LONG_TEXT_UNITS + 1) });
    const cleared = desktopFileCommands.clearRecovery();
    const read = desktopFileCommands.readRecovery();
    await vi.waitFor(() => expect(native?.callsTo('text_upload_append')).toHaveLength(1));
    expect(order(native.calls)).toEqual(['text_upload_begin']);
    releaseUpload();
    await Promise.all([written, cleared, read]);
    expect(order(native.calls)).toEqual(['text_upload_begin', 'write_recovery', 'clear_recovery', 'read_recovery']);
    expect(native.callsTo('write_recovery')[0].args).toMatchObject({ uploadId: 1, savedAtMs: 9 });
  });

  it('report a failed write as its own failure and still run what was asked after it', async () => {
    native = installFakeNative();
    native.respond('write_recovery', () => {
      throw 'The copy could not be kept.';
    });
    const releaseWrite = native.hold('write_recovery');
    const written = desktopFileCommands.writeRecovery(RECOVERY);
    const cleared = desktopFileCommands.clearRecovery();
    await vi.waitFor(() => expect(native?.callsTo('write_recovery')).toHaveLength(1));
    expect(native.callsTo('clear_recovery')).toEqual([]);
    releaseWrite();
    await expect(written).rejects.toBe('The copy could not be kept.');
    await expect(cleared).resolves.toBeUndefined();
    expect(order(native.calls)).toEqual(['write_recovery', 'clear_recovery']);
  });
});

describe('browserFileCommands', () => {
  it.each<[string, (f: FileCommands) => Promise<unknown>]>([
    ['openWithDialog', (f) => f.openWithDialog()],
    ['openRecent', (f) => f.openRecent('/a')],
    ['save', (f) => f.save('/a', '', { expectedModifiedMs: null, overwriteChanged: false })],
    ['saveAs', (f) => f.saveAs('', 'Untitled.fountain')],
    ['saveExport', (f) => f.saveExport(new Uint8Array(), 'pdf', 'a.pdf')],
  ])('%s says files need the desktop app', async (_, run) => {
    await expect(run(browserFileCommands)).rejects.toThrow(/^Files need the desktop app \(.+\)/);
  });

  it('finds no copy, no last script and no recent files, and writes nothing', async () => {
    const fetchStub = vi.fn();
    vi.stubGlobal('fetch', fetchStub);
    const f = browserFileCommands;
    expect(await Promise.all([f.recent(), f.fileModified('/a'), f.readRecovery(), f.reopenLast()])).toEqual([
      [],
      null,
      null,
      { kind: 'none' },
    ]);
    await Promise.all([f.writeRecovery(RECOVERY), f.clearRecovery(), f.setLastScript('/a')]);
    expect(await Promise.all([f.confirmOverwriteChanged('a'), f.confirmRecover(RECOVERY)])).toEqual([false, false]);
    expect(fetchStub).not.toHaveBeenCalled();
  });

  it('asks the discard question with the browser\u2019s own box', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await expect(browserFileCommands.confirmDiscard('Discard?')).resolves.toBe(true);
    expect(confirm).toHaveBeenCalledWith('Discard?');
  });

  it('is the default outside the desktop program', () => {
    expect(defaultFileCommands()).toBe(browserFileCommands);
    native = installFakeNative();
    expect(defaultFileCommands()).toBe(desktopFileCommands);
    expect(DESKTOP_ONLY_MESSAGE).toContain('./scripts/run.sh');
  });
});
