import { describe, expect, it, vi } from 'vitest';
import { copyFileName, createSyncCopies, describeCopy, fileNameOf, safeScriptFileName } from './copies';
import { fakeSyncClient } from './testing/fakeSyncClient';

describe('safeScriptFileName', () => {
  it.each([
    ['Act: One?', 'Act One.fountain'],
    ['CON.v2', 'CON script.v2.fountain'],
    ['lpt9', 'lpt9 script.fountain'],
    ['...', 'Untitled.fountain'],
    ['  .hidden draft.fountain. ', 'hidden draft.fountain'],
    ['a\tb\u0001c "quoted" <x>|y*', 'a b c quoted x y.fountain'],
    ['é'.repeat(120), `${'é'.repeat(90)}.fountain`],
  ])('%j becomes %j', (title, name) => {
    expect(safeScriptFileName(title)).toBe(name);
  });
});

describe('copy names', () => {
  it('names a copy after the script, its side and the local time', () => {
    expect(copyFileName('Pilot.fountain', "this computer's copy", new Date(2024, 4, 1, 9, 7))).toBe(
      "Pilot (this computer's copy 2024-05-01 09.07).fountain",
    );
    expect(describeCopy({ path: '/s/P.fountain', name: 'P.fountain', beside: true })).toBe('“P.fountain”, beside this script');
    expect(describeCopy({ path: '/data/sync-copies/P.fountain', name: 'P.fountain', beside: false })).toBe(
      '“P.fountain” (/data/sync-copies/P.fountain)',
    );
    expect(fileNameOf('/a/b/Pilot.fountain')).toBe('Pilot.fountain');
    expect(fileNameOf('C:\\a\\Pilot.fountain')).toBe('Pilot.fountain');
    expect(fileNameOf('Pilot.fountain')).toBe('Pilot.fountain');
  });
});

describe('createSyncCopies', () => {
  it('asks where to save when the copy cannot go beside the script, and fails when that is cancelled', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fake = fakeSyncClient();
    fake.fail('saveCopy', { kind: 'storage', message: 'read-only' });
    fake.respond('saveCopyAs', (path, name) => ({ path: `/elsewhere/${name}`, name, beside: false }));
    const copies = createSyncCopies(fake.client);
    await expect(copies.saveCopy('/s/Pilot.fountain', 'Pilot (x).fountain', 'text')).resolves.toEqual({
      path: '/elsewhere/Pilot (x).fountain',
      name: 'Pilot (x).fountain',
      beside: false,
    });
    expect(warn).toHaveBeenCalledWith('desktop: sync copy could not be saved; asking');
    fake.respond('saveCopyAs', () => null);
    await expect(copies.saveCopy('/s/Pilot.fountain', 'n.fountain', 'text')).rejects.toThrow('The copy was not saved.');
    warn.mockRestore();
  });

  it.each([
    ['the same path', '/s/./x/../Pilot.fountain', true],
    ['a name differing only in letter case', '/s/pilot.fountain', false],
  ])('refuses a copy on the script itself: %s', async (_name, copyPath, refused) => {
    const fake = fakeSyncClient();
    fake.respond('saveCopy', () => ({ path: copyPath, name: fileNameOf(copyPath), beside: true }));
    const saving = createSyncCopies(fake.client).saveCopy('/s/Pilot.fountain', 'Pilot.fountain', 'text');
    if (refused) await expect(saving).rejects.toThrow('The copy would have been this script itself, so it was not saved.');
    else await expect(saving).resolves.toMatchObject({ path: copyPath });
  });
});
