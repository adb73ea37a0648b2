import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { deferred } from '../../shell/testing/deferred';
import type { SyncSnapshot } from '../syncController';
import { draft, LINK, snapshotOf } from './fixtures';
import { SyncLinkDialog } from './SyncLinkDialog';
import { SyncOpenFromDialog } from './SyncOpenFromDialog';
import {
  SyncConflictDialog,
  SyncDetailsDialog,
  SyncGoneDialog,
  SyncLaunchDialog,
  SyncStopDialog,
} from './SyncStateDialogs';

afterEach(cleanup);

const THEIRS = { ...draft('d1', 'Night Shift', '2024-05-01T18:30:00Z'), fountainSource: 'THEIRS' };
const conflict = (extra: Partial<SyncSnapshot> = {}) =>
  snapshotOf({ state: 'conflict', draftTitle: 'Night Shift', theirs: THEIRS }, extra);

function buttons(): string[] {
  return screen.queryAllByRole('button').map((button) => button.textContent ?? '');
}

function pressEscape() {
  fireEvent.keyDown(document, { key: 'Escape' });
}

function clickBackdrop() {
  const backdrop = document.querySelector('.writer-modal') as HTMLElement;
  fireEvent.mouseDown(backdrop);
  fireEvent.click(backdrop);
}

describe('every sync dialog closes on Escape, on the backdrop and on its close button', () => {
  const gone = { path: '/s/a.fountain', name: 'a.fountain', unreadable: null, unreachable: false, revision: 1 };
  const launch = { reason: 'unreachable' as const, sentence: "Quorvallen can't be reached right now.", path: '/s/a.fountain', revision: 1 };
  const cases: [string, string, (onClose: () => void) => ReactElement][] = [
    ['open-from', 'Close', (onClose) => <SyncOpenFromDialog open onClose={onClose} listDrafts={() => new Promise(() => {})} openDraft={vi.fn()} />],
    ['link', 'Close', (onClose) => (
      <SyncLinkDialog open onClose={onClose} fileName="a.fountain" suggestedTitle="A" working={false}
        listDrafts={() => new Promise(() => {})} linkNew={vi.fn()} linkExisting={vi.fn()} />
    )],
    ['stop', 'Close', (onClose) => <SyncStopDialog open onClose={onClose} fileName="a.fountain" onStop={vi.fn()} />],
    ['conflict', 'Decide later', (onClose) => (
      <SyncConflictDialog open onClose={onClose} snapshot={conflict()} fileName="a.fountain" fileModifiedMs={null} resolve={vi.fn()} />
    )],
    ['details', 'Close', (onClose) => (
      <SyncDetailsDialog open onClose={onClose} syncNow={vi.fn()} stopSyncing={vi.fn()}
        snapshot={snapshotOf({ state: 'error', draftTitle: 'N', message: 'Broken.', reference: null })} />
    )],
    ['launch', 'Close', (onClose) => (
      <SyncLaunchDialog notice={launch} fileName="a.fountain" onClose={onClose} tryAgain={vi.fn()} connect={vi.fn()} stopSyncing={vi.fn()} />
    )],
    ['gone', 'Close', (onClose) => <SyncGoneDialog gone={gone} onClose={onClose} openFrom={vi.fn()} startNew={vi.fn()} />],
  ];
  it.each(cases)('%s', (_name, closeLabel, make) => {
    const onClose = vi.fn();
    const { unmount } = render(make(onClose));
    pressEscape();
    clickBackdrop();
    fireEvent.click(screen.getByRole('button', { name: closeLabel }));
    expect(onClose).toHaveBeenCalledTimes(3);
    unmount();
  });
});

describe('SyncOpenFromDialog', () => {
  it('lists drafts newest first, opens a paired file, and saves another copy from the service', async () => {
    const pairs = deferred<Record<string, { path: string; name: string; exists: boolean }[]>>();
    const openDraft = vi.fn().mockResolvedValue({ state: 'cancelled' });
    const openFile = vi.fn().mockResolvedValue({ state: 'cancelled' });
    render(
      <SyncOpenFromDialog
        open
        onClose={vi.fn()}
        listDrafts={async () => [
          draft('old', 'Old One', '2023-01-01T00:00:00Z'),
          draft('odd', 'No Time', 'whenever'),
          draft('new', 'New One', '2024-06-01T00:00:00Z'),
          draft('lost', 'Lost One', '2023-06-01T00:00:00Z'),
        ]}
        openDraft={openDraft}
        pairedFiles={() => pairs.promise}
        openFile={openFile}
      />,
    );
    expect(screen.getByText('Loading your drafts…')).toBeTruthy();
    const titles = await screen.findAllByText(/One$|No Time/, { selector: '.sync-draft__title' });
    expect(titles.map((node) => node.textContent)).toEqual(['New One', 'Lost One', 'Old One', 'No Time']);
    // Until the paired files are known no draft can be opened.
    expect(screen.getAllByRole('button', { name: /Changed/ }).every((button) => (button as HTMLButtonElement).disabled)).toBe(true);

    await act(async () =>
      pairs.resolve({
        new: [{ path: '/s/new.fountain', name: 'new.fountain', exists: true }],
        lost: [{ path: '/s/lost.fountain', name: 'lost.fountain', exists: false }],
      }),
    );
    expect(screen.getByText('On this computer: new.fountain')).toBeTruthy();
    expect(screen.getByText('The file is missing')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /New One/ }));
    await waitFor(() => expect(openFile).toHaveBeenCalledWith('/s/new.fountain'));
    fireEvent.click(await screen.findByRole('button', { name: 'Save another copy…' }));
    await waitFor(() => expect(openDraft).toHaveBeenCalledWith('new'));
    fireEvent.click(await screen.findByRole('button', { name: /Lost One/ }));
    await waitFor(() => expect(openDraft).toHaveBeenCalledWith('lost'));
    expect(openFile).toHaveBeenCalledTimes(1);
  });

  it('shows a failure with its reference, a thrown error with its sentence, and closes once opened', async () => {
    const onClose = vi.fn();
    const openDraft = vi
      .fn()
      .mockResolvedValueOnce({ state: 'failed', message: 'The draft could not be saved.', reference: '0123456789' })
      .mockRejectedValueOnce({ kind: 'server', message: 'Quorvallen had a problem.', reference: 'abcdefghij' })
      .mockResolvedValueOnce({ state: 'opened', path: '/s/x.fountain' });
    render(<SyncOpenFromDialog open onClose={onClose} listDrafts={async () => [draft('x', 'X', '2024-01-01T00:00:00Z')]} openDraft={openDraft} />);
    const button = await screen.findByRole('button', { name: /^X/ });
    fireEvent.click(button);
    expect((await screen.findByRole('alert')).textContent).toBe('The draft could not be saved.');
    expect(screen.getByText('Reference 01234567')).toBeTruthy();
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByText('Reference abcdefgh')).toBeTruthy());
    fireEvent.click(button);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it('shows a list that failed to load as its sentence, and asks again on reopening', async () => {
    const listDrafts = vi.fn().mockRejectedValueOnce({ kind: 'offline', message: 'x' }).mockResolvedValueOnce([]);
    const props = { onClose: vi.fn(), listDrafts, openDraft: vi.fn() };
    const { rerender } = render(<SyncOpenFromDialog open {...props} />);
    expect((await screen.findByRole('alert')).textContent).toMatch(/Quorvallen/);
    rerender(<SyncOpenFromDialog open={false} {...props} />);
    rerender(<SyncOpenFromDialog open {...props} />);
    expect(await screen.findByText('No drafts on Quorvallen yet.')).toBeTruthy();
    expect(listDrafts).toHaveBeenCalledTimes(2);
  });
});

describe('SyncLinkDialog', () => {
  function renderLink(change: Partial<Parameters<typeof SyncLinkDialog>[0]> = {}) {
    const props = {
      open: true,
      onClose: vi.fn(),
      fileName: 'night.fountain',
      suggestedTitle: 'Night Shift',
      working: false,
      listDrafts: async () => [draft('d1', 'Old Draft', '2024-01-01T00:00:00Z')],
      linkNew: vi.fn().mockResolvedValue({ ok: false, message: 'Connect to Quorvallen first.' }),
      linkExisting: vi.fn().mockResolvedValue({ ok: true, conflict: true }),
      ...change,
    };
    render(<SyncLinkDialog {...props} />);
    return props;
  }

  it('puts the script on as a new draft with the trimmed title, and shows a refusal', async () => {
    const props = renderLink();
    expect(screen.getByRole('heading').textContent).toBe('Put this script on Quorvallen');
    expect(screen.getByText('night.fountain')).toBeTruthy();
    const field = screen.getByLabelText('Draft title') as HTMLInputElement;
    expect(field.value).toBe('Night Shift');
    const main = screen.getByRole('button', { name: 'Put on Quorvallen' }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: '   ' } });
    expect(main.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Day Shift ' } });
    fireEvent.click(main);
    expect((await screen.findByRole('alert')).textContent).toBe('Connect to Quorvallen first.');
    expect(props.linkNew).toHaveBeenCalledWith('Day Shift');
  });

  it('matches to a chosen draft, and shows the working label', async () => {
    const props = renderLink();
    fireEvent.click(screen.getByLabelText('Match it to a draft already there'));
    expect((screen.getByRole('button', { name: 'Match' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(await screen.findByRole('radio', { name: /Old Draft/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Match' }));
    await waitFor(() => expect(props.linkExisting).toHaveBeenCalledWith('d1'));
    cleanup();
    renderLink({ working: true });
    expect((screen.getByRole('button', { name: 'Putting on Quorvallen…' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('SyncStopDialog and SyncDetailsDialog', () => {
  it('stops after closing, or cancels', () => {
    const order: string[] = [];
    render(<SyncStopDialog open onClose={() => order.push('close')} fileName="a.fountain" onStop={() => order.push('stop')} />);
    expect(screen.getByText('Stop syncing this file?')).toBeTruthy();
    expect(screen.getByText('The file and the draft on Quorvallen both stay as they are.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Stop syncing' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(order).toEqual(['close', 'stop', 'close']);
  });

  it.each<[string, SyncSnapshot, string, string[], string | null]>([
    ['an error', snapshotOf({ state: 'error', draftTitle: 'N', message: 'Quorvallen had a problem.', reference: '0123456789' }),
      'Syncing stopped', ['Try again', 'Stop syncing this file'], 'Reference 01234567'],
    ['a deleted draft', snapshotOf({ state: 'error', draftTitle: 'N', message: 'Gone.', reference: null }, { missing: true }),
      'Syncing stopped', ['Stop syncing this file'], null],
    ['an old program', snapshotOf({ state: 'updateRequired', draftTitle: 'N', minVersion: '2.1.0' }),
      'Update to keep syncing', ['Try again', 'Stop syncing this file'], null],
  ])('details for %s', (_name, snapshot, title, actions, reference) => {
    const syncNow = vi.fn();
    render(<SyncDetailsDialog open onClose={vi.fn()} snapshot={snapshot} syncNow={syncNow} stopSyncing={vi.fn()} />);
    expect(screen.getByRole('heading').textContent).toBe(title);
    expect(buttons().slice(1)).toEqual(actions);
    expect(screen.queryByText(/^Reference/)?.textContent ?? null).toBe(reference);
    if (snapshot.status.state === 'updateRequired') {
      expect(screen.getByText('Update Quorvallen Writer to version 2.1.0 or later to keep syncing. Help › Check for Updates… gets it.')).toBeTruthy();
    }
  });

  it('shows nothing outside a problem', () => {
    render(<SyncDetailsDialog open onClose={vi.fn()} snapshot={snapshotOf({ state: 'pending', draftTitle: 'N' })} syncNow={vi.fn()} stopSyncing={vi.fn()} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('SyncConflictDialog', () => {
  const pinnedWhen = (value: number | string) => new Date(value).toLocaleString();

  it('names both sides, shows the outcome, and offers the three choices until working', () => {
    const resolve = vi.fn();
    const modified = Date.parse('2024-05-01T18:10:00Z');
    const { rerender } = render(
      <SyncConflictDialog open onClose={vi.fn()} snapshot={conflict({ notice: { id: 1, kind: 'error', message: 'Could not copy.' } })}
        fileName="night.fountain" fileModifiedMs={modified} resolve={resolve} />,
    );
    expect(screen.getByRole('heading').textContent).toBe('This script changed in two places');
    expect(screen.getByText('This computer:').parentElement?.textContent).toBe(`This computer: night.fountain, saved ${pinnedWhen(modified)}`);
    expect(screen.getByText('The website:').parentElement?.textContent).toBe(
      `The website: “Night Shift” on Quorvallen, changed ${pinnedWhen(THEIRS.updatedAt)}`,
    );
    expect(screen.getByRole('alert').textContent).toBe('Could not copy.');
    const choices = screen.getAllByRole('button').filter((button) => button.classList.contains('sync-choice'));
    expect(choices.map((button) => button.querySelector('strong')?.textContent)).toEqual([
      "Keep this computer's",
      "Keep the website's",
      "Save the website's as a copy",
    ]);
    fireEvent.click(choices[2]);
    expect(resolve).toHaveBeenCalledWith('saveTheirsAsCopy');

    rerender(<SyncConflictDialog open onClose={vi.fn()} snapshot={conflict({ working: true, link: { ...LINK, syncedHash: '' } })}
      fileName="night.fountain" fileModifiedMs={null} resolve={resolve} />);
    expect(screen.getByRole('heading').textContent).toBe('The draft and this script are different');
    expect(screen.getByText('This computer:').parentElement?.textContent).toBe('This computer: night.fountain, saved an unknown time');
    expect(screen.getAllByRole('button').filter((button) => button.classList.contains('sync-choice')).every((button) => (button as HTMLButtonElement).disabled)).toBe(true);

    rerender(<SyncConflictDialog open onClose={vi.fn()} snapshot={snapshotOf({ state: 'synced', draftTitle: 'N', at: '' })}
      fileName="night.fountain" fileModifiedMs={null} resolve={resolve} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('SyncLaunchDialog and SyncGoneDialog', () => {
  const notice = (reason: 'unreachable' | 'notConnected' | 'missing' | 'updateRequired') => ({ reason, sentence: `Because ${reason}.`, path: '/s/a.fountain', revision: 1 });

  it.each<[string, ReturnType<typeof notice>, boolean, string | null, string | null]>([
    ['unreachable', notice('unreachable'), false, 'Try again', 'tryAgain'],
    ['signed out', notice('notConnected'), false, 'Connect…', 'connect'],
    ['draft deleted', notice('missing'), false, 'Stop syncing this file', 'stopSyncing'],
    ['too old, can update', notice('updateRequired'), true, 'Check for updates', 'checkForUpdates'],
    ['too old, no updater', notice('updateRequired'), false, null, null],
  ])('launch: %s', (_name, content, canUpdate, label, ran) => {
    const calls: string[] = [];
    const record = (name: string) => () => void calls.push(name);
    render(
      <SyncLaunchDialog notice={content} fileName="a.fountain" onClose={record('close')} tryAgain={record('tryAgain')}
        connect={record('connect')} stopSyncing={record('stopSyncing')} checkForUpdates={canUpdate ? record('checkForUpdates') : undefined} />,
    );
    expect(screen.getByRole('heading').textContent).toBe("This script couldn't sync with Quorvallen");
    expect(screen.getByText(content.sentence)).toBeTruthy();
    expect(document.activeElement?.classList.contains('sync-dialog__focus')).toBe(true);
    expect(buttons().slice(1)).toEqual(label ? ['Keep writing', label] : ['Keep writing']);
    if (label) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(calls).toEqual(['close', ran]);
    }
  });

  it.each([
    ['moved', { unreadable: null, unreachable: false }, 'The script file is no longer where it was',
      '“a.fountain” is synced with a draft on Quorvallen, but the file has been moved or deleted.'],
    ['unreachable', { unreadable: null, unreachable: true }, "The script file can't be reached right now",
      '“a.fountain” is synced with a draft on Quorvallen, but its file did not answer. If it is on a network drive or an external disk, check that it is connected.'],
    ['unreadable', { unreadable: 'It is not text.', unreachable: false }, 'The script file could not be opened',
      '“a.fountain” is synced with a draft on Quorvallen, but it could not be read. It is not text.'],
  ])('gone: %s', (_name, kind, title, sentence) => {
    const calls: string[] = [];
    render(
      <SyncGoneDialog gone={{ path: '/s/a.fountain', name: 'a.fountain', revision: 1, ...kind }} onClose={() => calls.push('close')}
        openFrom={() => calls.push('openFrom')} startNew={() => calls.push('startNew')} />,
    );
    expect(screen.getByRole('heading').textContent).toBe(title);
    expect(screen.getByText(sentence)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open from Quorvallen…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start a new script' }));
    expect(calls).toEqual(['close', 'openFrom', 'close', 'startNew']);
  });

  it('stays hidden while held', () => {
    const content = notice('unreachable');
    const props = { fileName: 'a.fountain', onClose: vi.fn(), tryAgain: vi.fn(), connect: vi.fn(), stopSyncing: vi.fn() };
    const { rerender } = render(<SyncLaunchDialog notice={content} hold {...props} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(<SyncLaunchDialog notice={content} hold={false} {...props} />);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
