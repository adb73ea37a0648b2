import '../../editor/testing/domShims';
import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { RecentFile } from '../../document/records';
import { createFakeFileCommands } from '../../document/testing/fakeFileCommands';
import type { CharacterProfile } from '../../screenplay/castTypes';
import { settle } from '../../shell/testing/fakeNative';
import type { LocationDetails } from '../types';
import type { UpdateClient } from '../../update/updateClient';
import { browserSyncClient } from '../../sync/syncClient';
import { browserAccountClient, type AccountClient } from '../../account/accountClient';
import { fakeSyncClient } from '../../sync/testing/fakeSyncClient';
import type { FileLink } from '../../sync/records';
import { DesktopApp } from './DesktopApp';
import { saveLocationDetails, saveProfile } from './inMemoryStores';
import { useLinkedRecentPaths, type LinkedPathsSource } from './useLinkedRecentPaths';
import { setUpRootTests } from './testing/rootTestPage';

/** A sync client whose answers the test gives by hand, oldest call first. */
function heldLinks() {
  const waiting: Array<{ paths: string[]; answer: (paths: string[]) => void; fail: (error: unknown) => void }> = [];
  const source: LinkedPathsSource = {
    linkedPaths: vi.fn(
      (paths: string[]) =>
        new Promise<string[]>((resolve, reject) => {
          waiting.push({ paths, answer: resolve, fail: reject });
        }),
    ),
  };
  return { source, waiting };
}

const recent = (...paths: string[]): RecentFile[] => paths.map((path) => ({ path, name: path.slice(1) }));

setUpRootTests();

describe('which recent files sync', () => {
  it('drops an answer for a recent list that has changed since', async () => {
    const { source, waiting } = heldLinks();
    const first = recent('/a.fountain');
    const second = recent('/b.fountain', '/a.fountain');
    const { result, rerender } = renderHook(({ list }) => useLinkedRecentPaths(list, source), {
      initialProps: { list: first },
    });
    await settle(2);
    rerender({ list: second });
    await settle(2);
    expect(waiting.map((call) => call.paths)).toEqual([['/a.fountain'], ['/b.fountain', '/a.fountain']]);
    await act(async () => waiting[1].answer(['/b.fountain']));
    await act(async () => waiting[0].answer(['/a.fountain']));
    expect([...result.current]).toEqual(['/b.fountain']);
  });

  it('keeps the same set for the same answer, counts a failure as none, and asks nothing for an empty list', async () => {
    const { source, waiting } = heldLinks();
    const { result, rerender } = renderHook(({ list }) => useLinkedRecentPaths(list, source), {
      initialProps: { list: recent('/a.fountain', '/b.fountain') },
    });
    await settle(2);
    await act(async () => waiting[0].answer(['/a.fountain']));
    const kept = result.current;
    rerender({ list: recent('/b.fountain', '/a.fountain') });
    await settle(2);
    await act(async () => waiting[1].answer(['/a.fountain', '/a.fountain']));
    expect(result.current).toBe(kept);

    rerender({ list: [] });
    await settle(2);
    expect(waiting).toHaveLength(2);
    expect(result.current).toBe(kept);

    rerender({ list: recent('/c.fountain') });
    await settle(2);
    await act(async () => waiting[2].fail(new Error('Command sync_linked_paths not found')));
    expect(result.current.size).toBe(0);
  });

  it('drops an answer that comes after the root is gone', async () => {
    const { source, waiting } = heldLinks();
    const { result, unmount } = renderHook(() => useLinkedRecentPaths(recent('/a.fountain'), source));
    await settle(2);
    const before = result.current;
    unmount();
    await act(async () => waiting[0].answer(['/a.fountain']));
    expect(result.current).toBe(before);
  });
});

describe('the in-memory stores', () => {
  const profile = (cue: string, canonical: string): CharacterProfile => ({
    cue_name: cue,
    canonical_name: canonical,
    gender: null,
    age_range: null,
    description: null,
    background: null,
  });

  it('keeps one profile per cue, under the cue trimmed and upper-cased, the newest last', () => {
    let kept = saveProfile([], profile('  mara  ', 'Mara'));
    kept = saveProfile(kept, profile('JOHN', 'John'));
    kept = saveProfile(kept, profile('MARA', 'Mara Quint'));
    expect(kept).toEqual([profile('JOHN', 'John'), profile('MARA', 'Mara Quint')]);
  });

  it('keeps one location entry per exact key, the newest last', () => {
    const entry = (key: string, name: string): LocationDetails => ({
      location_key: key,
      display_name: name,
      description: null,
      address: null,
      scouting_notes: null,
    });
    let kept = saveLocationDetails([], entry('KITCHEN', 'First'));
    kept = saveLocationDetails(kept, entry('STREET', 'Street'));
    kept = saveLocationDetails(kept, entry('kitchen', 'Other key'));
    kept = saveLocationDetails(kept, entry('KITCHEN', 'Second'));
    expect(kept.map((each) => `${each.location_key}:${each.display_name}`)).toEqual([
      'STREET:Street',
      'kitchen:Other key',
      'KITCHEN:Second',
    ]);
  });
});

describe('DesktopApp', () => {
  function openFileMenu() {
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
  }

  it('starts as an untitled new script with the writing screen', async () => {
    const files = createFakeFileCommands();
    render(<DesktopApp fileCommands={files.commands} />);
    await act(() => settle());
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Untitled');
    expect(screen.getByText('New script')).toBeTruthy();
    expect(screen.getByText('Script not saved yet')).toBeTruthy();
    expect(screen.getByRole('menubar', { name: 'Writer menu' })).toBeTruthy();
    expect(screen.getByTestId('import-input').getAttribute('accept')).toBe('.fountain,.fdx,.pdf,.docx,.txt');
    expect(document.title).toBe('Untitled — Quorvallen Writer');
  });

  it('marks recent files that sync, ignoring a late answer for an older list', async () => {
    const files = createFakeFileCommands();
    const { source, waiting } = heldLinks();
    files.respond('recent', () => [{ path: '/s/a.fountain', name: 'a.fountain' }]);
    render(<DesktopApp fileCommands={files.commands} syncClient={{ ...browserSyncClient, ...source }} />);
    await act(() => settle());
    expect(waiting.map((call) => call.paths)).toEqual([['/s/a.fountain']]);

    // Opening a recent file refreshes the list, which asks again.
    files.respond('recent', () => [
      { path: '/s/b.fountain', name: 'b.fountain' },
      { path: '/s/a.fountain', name: 'a.fountain' },
    ]);
    openFileMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open Recent' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'a.fountain' }));
    await act(() => settle());
    expect(waiting).toHaveLength(2);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('a');
    expect(screen.getByText('On this computer')).toBeTruthy();

    await act(async () => waiting[1].answer(['/s/b.fountain']));
    await act(async () => waiting[0].answer(['/s/a.fountain']));
    openFileMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open Recent' }));
    expect(screen.getByRole('menuitem', { name: 'b.fountain · Synced with Quorvallen' })).toBeTruthy();
    expect(screen.getByRole('menuitem', { name: 'a.fountain' })).toBeTruthy();
  });

  it('marks the first scene of an imported script in the scene list, not the one chosen in the last', async () => {
    const files = createFakeFileCommands();
    const scenes = (name: string) =>
      `Title: ${name}\n\n` + [1, 2, 3].map((n) => `INT. ${name} ROOM ${n} - DAY\n\nShe waits.`).join('\n\n');
    files.respond('recent', () => [{ path: '/s/a.fountain', name: 'a.fountain' }]);
    files.respond('openRecent', (path) => ({ path, name: 'a.fountain', contents: scenes('A'), modifiedMs: 1 }));
    render(<DesktopApp fileCommands={files.commands} />);
    await act(() => settle());
    const openRecent = async (name: string) => {
      openFileMenu();
      fireEvent.click(screen.getByRole('menuitem', { name: 'Open Recent' }));
      fireEvent.click(screen.getByRole('menuitem', { name }));
      await act(() => settle());
    };
    const activeRow = () => screen.getByRole('navigation', { name: 'Scenes' }).querySelector('[aria-current="true"]')?.textContent;

    await openRecent('a.fountain');
    // The scene list fills in once the opened script is parsed, after its text is painted.
    await screen.findByRole('button', { name: 'Toggle scene list' });
    if (!screen.queryByRole('navigation', { name: 'Scenes' })) fireEvent.click(screen.getByRole('button', { name: 'Toggle scene list' }));
    fireEvent.click(await screen.findByRole('button', { name: /^3\s*INT\. A ROOM 3 - DAY$/ }));
    await act(() => settle());
    expect(activeRow()).toBe('3INT. A ROOM 3 - DAY');
    // The imported script starts with the cursor on its title page, before any scene.
    const input = screen.getByTestId('import-input');
    const bytes = new TextEncoder().encode(scenes('B'));
    const picked = { name: 'b.fountain', size: bytes.length, arrayBuffer: async () => bytes.buffer };
    Object.defineProperty(input, 'files', { value: [picked], configurable: true });
    fireEvent.change(input);
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('b'));
    await waitFor(() => expect(activeRow()).toBe('1INT. B ROOM 1 - DAY'));
  });

  it('shows a document error as a notice until dismissed', async () => {
    const files = createFakeFileCommands();
    files.respond('openWithDialog', () => {
      throw 'That file could not be read.';
    });
    render(<DesktopApp fileCommands={files.commands} />);
    await act(() => settle());
    openFileMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: /Open…/ }));
    await act(() => settle());
    expect(screen.getByRole('alert').textContent).toContain('That file could not be read.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('writes a failed Show Log to the console', async () => {
    const files = createFakeFileCommands();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify('no log'), { status: 400 })));
    render(<DesktopApp fileCommands={files.commands} />);
    await act(() => settle());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Show Log…' }));
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('desktop: could not show the log', 'no log');
    // Outside the desktop shell nothing offers to check for updates.
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    expect(screen.getByRole('menuitem', { name: 'About Quorvallen Writer…' })).toBeTruthy();
    expect(screen.queryByRole('menuitem', { name: /Check for Updates/ })).toBeNull();
  });

  it('checks for updates from the Help menu and from About, showing the outcome in the first notice bar', async () => {
    const files = createFakeFileCommands();
    const updateClient: UpdateClient = {
      supported: true,
      currentVersion: vi.fn(async () => '0.2.6'),
      check: vi.fn(async () => undefined),
      relaunch: vi.fn(async () => undefined),
    };
    render(<DesktopApp fileCommands={files.commands} updateClient={updateClient} />);
    await act(() => settle());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Check for Updates…' }));
    await act(() => settle());
    expect(screen.getByRole('status').textContent).toContain(
      "You're up to date. Quorvallen Writer 0.2.6 is the latest version.",
    );
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));

    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'About Quorvallen Writer…' }));
    await act(() => settle());
    const about = await screen.findByRole('dialog', { name: 'Quorvallen Writer' });
    expect(about.textContent).toContain('Version 0.2.6');
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    expect(screen.queryByRole('dialog', { name: 'Quorvallen Writer' })).toBeNull();
    await act(() => settle());
    expect(updateClient.check).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('status').textContent).toContain("You're up to date.");
  });

  const connectedAccount: AccountClient = {
    ...browserAccountClient,
    status: async () => ({ userId: 'u1', email: 'mara@example.com' }),
  };
  const LINK: FileLink = {
    draftId: 'd1',
    draftTitle: 'Night Shift',
    userId: 'u1',
    baseUpdatedAt: '2024-05-01T18:00:00Z',
    syncedHash: 'ab',
    linkedAt: '2024-05-01T18:00:00Z',
  };

  it('offers the account and sync entries, and saves from the header while the script has no file', async () => {
    const files = createFakeFileCommands();
    render(<DesktopApp fileCommands={files.commands} accountClient={connectedAccount} syncClient={fakeSyncClient().client} />);
    await act(() => settle());
    const status = screen.getByRole('button', { name: /Not on Quorvallen/ });
    expect(status.getAttribute('title')).toBe('Save this script to a file before putting it on Quorvallen. Click to save.');
    expect(screen.getByRole('button', { name: /Edit draft details/ }).getAttribute('title')).toBe('Edit draft details. On quorvallen.com');
    openFileMenu();
    expect(screen.getByRole('menuitem', { name: 'Connected as mara@example.com…' })).toBeTruthy();
    expect(screen.getByRole('menuitem', { name: 'Open from Quorvallen…' }).getAttribute('aria-disabled')).toBeNull();
    expect(screen.getByRole('menuitem', { name: 'Put this script on Quorvallen…. Save the script first' }).getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    fireEvent.click(status);
    await act(() => settle());
    expect(files.calls.some((call) => call.operation === 'saveAs')).toBe(true);
  });

  it('holds the gone dialog while another dialog is open, and lays it out between the header and the workspace', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => ({ kind: 'missing', path: '/s/night.fountain', name: 'night.fountain' }));
    const sync = fakeSyncClient();
    sync.respond('getLink', () => LINK);
    render(<DesktopApp fileCommands={files.commands} syncClient={sync.client} />);
    await act(() => settle());
    const gone = await screen.findByRole('dialog', { name: 'The script file is no longer where it was' });
    const header = document.querySelector('header') as HTMLElement;
    const workspace = document.querySelector('.min-h-0.flex-1') as HTMLElement;
    expect(header.compareDocumentPosition(gone) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(gone.compareDocumentPosition(workspace) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    // Signed out, its open-from button opens the account dialog, which holds it back.
    fireEvent.click(screen.getByRole('button', { name: 'Open from Quorvallen…' }));
    expect(await screen.findByRole('dialog', { name: 'Connect to Quorvallen' })).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: /no longer where it was/ })).toBeNull();
  });

  it('shows no launch or gone dialog over About; it appears once About closes', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => ({ kind: 'missing', path: '/s/night.fountain', name: 'night.fountain' }));
    const sync = fakeSyncClient();
    const release = sync.hold('getLink');
    sync.respond('getLink', () => LINK);
    render(<DesktopApp fileCommands={files.commands} syncClient={sync.client} />);
    await act(() => settle());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'About Quorvallen Writer…' }));
    await act(async () => release());
    await act(() => settle());
    expect(screen.getAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-labelledby'))).toEqual(['desktop-about-title']);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(await screen.findByRole('dialog', { name: 'The script file is no longer where it was' })).toBeTruthy();
  });
});
