import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FileRecord, SaveState } from '../../document/types';
import type { AutosaveStatus } from '../types';
import { AutosaveLabel } from './AutosaveLabel';
import { autosaveStatus, autosaveText, formatSavedTime } from './autosave';
import { NoticeBar } from './NoticeBar';
import { WriterHeader } from './WriterHeader';

afterEach(cleanup);

const FILE: FileRecord = { path: '/s/night.fountain', name: 'night.fountain', modifiedMs: 1_700_000_000_000 };

describe('autosaveStatus', () => {
  const cases: Array<[string, FileRecord | null, boolean, SaveState, AutosaveStatus]> = [
    ['a failed save wins', FILE, true, { kind: 'error', message: 'Disk full.' }, { status: 'error', errorMessage: 'Disk full.', resourceLabel: 'Script' }],
    ['a save under way', FILE, true, { kind: 'saving' }, { status: 'saving', resourceLabel: 'Script' }],
    ['typing into an opened file', FILE, true, { kind: 'saved', at: '2026-01-02T14:05:00Z' }, { status: 'unsaved', resourceLabel: 'Changes' }],
    ['saved just now', FILE, false, { kind: 'saved', at: '2026-01-02T14:05:00Z' }, { status: 'saved', lastSavedAt: '2026-01-02T14:05:00Z', resourceLabel: 'Script' }],
    ['opened and untouched', FILE, false, { kind: 'idle' }, { status: 'saved', lastSavedAt: FILE.modifiedMs, resourceLabel: 'Script' }],
    ['a new script', null, true, { kind: 'idle' }, { status: 'unsaved', resourceLabel: 'Script' }],
    ['a new, empty script', null, false, { kind: 'idle' }, { status: 'unsaved', resourceLabel: 'Script' }],
  ];
  it.each(cases)('%s', (_, file, dirty, state, expected) => {
    expect(autosaveStatus(file, dirty, state)).toEqual(expected);
  });
});

describe('AutosaveLabel', () => {
  const clock = () => '14:05';
  const cases: Array<[AutosaveStatus, string]> = [
    [{ status: 'unsaved', resourceLabel: 'Script' }, 'Script not saved yet'],
    [{ status: 'unsaved', resourceLabel: 'Changes' }, 'Changes not saved yet'],
    [{ status: 'unsaved' }, 'Changes not saved yet'],
    [{ status: 'saving', resourceLabel: 'Script' }, 'Saving script…'],
    [{ status: 'saving' }, 'Saving…'],
    [{ status: 'error', resourceLabel: 'Script', errorMessage: 'Disk full.' }, 'Script autosave failed: Disk full.'],
    [{ status: 'error', resourceLabel: 'sCRIPT' }, 'Script autosave failed'],
    [{ status: 'error' }, 'Autosave failed'],
    [{ status: 'saved', resourceLabel: 'Script', lastSavedAt: 0 }, 'Script saved 14:05'],
    [{ status: 'saved', lastSavedAt: 0 }, 'saved 14:05'],
    [{ status: 'saved', resourceLabel: 'Script' }, 'Script autosave ready'],
    [{ status: 'saved' }, 'Autosave ready'],
  ];
  it.each(cases)('%j reads %s', (status, text) => {
    expect(autosaveText(status, clock)).toBe(text);
  });

  it('shows the hour and minute in two digits, and "just now" for an unreadable time', () => {
    expect(formatSavedTime(new Date(2026, 0, 2, 9, 5), 'en-GB')).toBe('09:05');
    expect(formatSavedTime('not a time')).toBe('just now');
    render(<AutosaveLabel status="saved" resourceLabel="Script" lastSavedAt="garbage" />);
    const label = screen.getByText('Script saved just now');
    expect(label.className).toBe('writer-autosave writer-autosave--saved');
  });
});

describe('WriterHeader', () => {
  it('shows the title, the stage and the disabled edit button asking to sign in', () => {
    render(<WriterHeader title="" stageLabel="New script" autosave={{ status: 'unsaved', resourceLabel: 'Script' }} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Untitled draft');
    expect(screen.getByText('New script')).toBeTruthy();
    const edit = screen.getByRole('button', { name: 'Edit draft details. Sign in required' }) as HTMLButtonElement;
    expect(edit.disabled).toBe(true);
    expect(edit.title).toBe('Sign in to edit draft details');
    expect(screen.getByText('Script not saved yet')).toBeTruthy();
  });

  it('names the service site while connected and runs the status button', () => {
    const onClick = vi.fn();
    render(
      <WriterHeader
        title="Night"
        stageLabel="On this computer"
        editDisabledReason="On quorvallen.com"
        autosave={{ status: 'saving', resourceLabel: 'Script' }}
        versions={{ label: 'Synced', isPublished: true, onClick, hint: 'In step.' }}
      />,
    );
    expect(screen.getByRole('button', { name: 'Edit draft details. On quorvallen.com' }).title).toBe(
      'Edit draft details. On quorvallen.com',
    );
    const status = screen.getByRole('button', { name: 'Synced' });
    expect(status.title).toBe('In step.');
    expect(status.querySelector('.writer-header__dot--published')).not.toBeNull();
    fireEvent.click(status);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe('NoticeBar', () => {
  it('draws nothing without a notice', () => {
    const { container } = render(<NoticeBar notice={null} onDismiss={vi.fn()} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows an error as an alert with its detail, the single action first, and a dismiss button', () => {
    const order: string[] = [];
    const onDismiss = vi.fn();
    render(
      <NoticeBar
        notice={{
          kind: 'error',
          message: 'Could not import.',
          detail: { summary: 'Details', text: 'line 1\nline 2' },
          action: { label: 'Retry', run: () => order.push('retry') },
          actions: [
            { label: 'Open log', run: () => order.push('log') },
            { label: 'Help', run: () => order.push('help') },
          ],
        }}
        onDismiss={onDismiss}
      />,
    );
    const bar = screen.getByRole('alert');
    expect(bar.textContent).toContain('Could not import.');
    expect(bar.querySelector('pre')?.textContent).toBe('line 1\nline 2');
    const buttons = Array.from(bar.querySelectorAll('button')).map((button) => button.textContent);
    expect(buttons).toEqual(['Retry', 'Open log', 'Help', '×']);
    for (const label of ['Retry', 'Open log', 'Help']) fireEvent.click(screen.getByRole('button', { name: label }));
    expect(order).toEqual(['retry', 'log', 'help']);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('shows other notices as a status', () => {
    render(<NoticeBar notice={{ kind: 'info', message: 'Exported night.pdf.' }} onDismiss={vi.fn()} />);
    expect(screen.getByRole('status').textContent).toContain('Exported night.pdf.');
  });
});
