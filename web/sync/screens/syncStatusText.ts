// The sync entries of the File menu and the header's sync button, worked out from the controller's
// snapshot, and the small texts the root shows around sync.
import { contentReader, type TextContent } from '../../screenplay/textSource';
import { SERVICE_HOST } from '../../shell/serviceOrigin';
import type { SessionOther } from '../records';
import { TAKE_OVER_FAILED_TEXT } from '../sessionPresence';
import { serviceText } from '../serviceText';
import type { SyncSnapshot } from '../syncController';
import { formatSyncedAt, type TimeFormat } from './timeText';

/** One sync entry of the File menu: with `onClick` it runs, without it shows `disabledReason`. */
export interface SyncMenuItem {
  id: string;
  label: string;
  onClick?: () => void;
  disabledReason?: string;
}

/** The header's sync button; `isPublished` marks the two synced forms. */
export interface HeaderStatus {
  label: string;
  isPublished: boolean;
  onClick?: () => void;
  hint?: string;
}

export const SERVICE_SITE_LABEL = `On ${SERVICE_HOST}`;

export interface SyncActions {
  openLink: () => void;
  openConflict: () => void;
  openDetails: () => void;
  syncNow: () => void;
  unlink: () => void;
  takeOver: () => void;
  openConnect: () => void;
  save: () => void;
  openFrom: () => void;
  stopSyncing: () => void;
}

export interface SyncView {
  snapshot: SyncSnapshot;
  connected: boolean;
  /** The script has a file. */
  saved: boolean;
  justPulled?: boolean;
  /** The editor holds text not yet saved to the file. */
  unsaved?: boolean;
  /** The clock and the time format; the writer's own when absent. */
  now?: number;
  timeFormat?: TimeFormat;
}

const CONNECT_FIRST = 'Connect to Quorvallen first';
export const TAKE_OVER_EDITING = 'Take over editing';
export const TAKING_OVER = 'Taking over…';
const NOTHING = () => undefined;

function item(id: string, label: string, onClick: (() => void) | null, disabledReason: string): SyncMenuItem {
  return onClick ? { id, label, onClick } : { id, label, disabledReason };
}

export function syncMenuItems(view: SyncView, actions: SyncActions): SyncMenuItem[] {
  const { snapshot, connected, saved } = view;
  const openFrom = item('sync_open_from', 'Open from Quorvallen…', connected ? actions.openFrom : null, CONNECT_FIRST);
  if (!snapshot.link) {
    const link = saved
      ? item('sync_link', 'Put this script on Quorvallen…', connected ? actions.openLink : null, CONNECT_FIRST)
      : item('sync_link', 'Put this script on Quorvallen…', null, 'Save the script first');
    return [openFrom, link];
  }
  const items: SyncMenuItem[] = [];
  if (snapshot.editingElsewhere) {
    items.push(
      snapshot.takingOver
        ? item('sync_take_over', TAKE_OVER_EDITING, null, TAKING_OVER)
        : item('sync_take_over', TAKE_OVER_EDITING, actions.takeOver, ''),
    );
  }
  items.push(openFrom);
  items.push(
    item(
      'sync_now',
      'Sync now',
      connected && !snapshot.foreign ? actions.syncNow : null,
      snapshot.foreign ? 'Set up by another account' : CONNECT_FIRST,
    ),
  );
  items.push(item('sync_unlink', 'Stop syncing this file', actions.stopSyncing, ''));
  return items;
}

export function describeOthers(others: readonly SessionOther[]): string | null {
  if (others.length === 0) return null;
  const [a, b] = others;
  if (others.length === 1) return `Also open on ${serviceText(a.label)}.`;
  if (others.length === 2) return `Also open on ${serviceText(a.label)} and ${serviceText(b.label)}.`;
  return `Also open on ${serviceText(a.label)} and ${others.length - 1} others.`;
}

function quoted(title: string | undefined): string {
  return title ? `“${serviceText(title)}”` : '';
}

function status(label: string, onClick: () => void, hint: string, isPublished = false): HeaderStatus {
  return { label, isPublished, onClick, hint };
}

/**
 * What waits while changes are to sync. Only saved text goes up, so while the editor holds more
 * (a pulled text whose save failed, or typing not yet saved) the hint says that, not "Saved here".
 */
function pendingHint(view: SyncView, title: string): string {
  const onService = title ? `${title} on Quorvallen` : 'Quorvallen';
  if (!view.unsaved) return `Saved here. Going to ${onService} in a moment. Click to sync now.`;
  if (view.snapshot.pulledAt !== null) {
    const text = title ? `The text of ${title}` : "The draft's text";
    return `${text} from Quorvallen is in the editor but not saved here yet. Once saved, this script is in step with ${title || 'it'}. Click to save and sync now.`;
  }
  return `Changes in the editor are not saved here yet. Once saved, they go to ${onService}. Click to save and sync now.`;
}

export function syncHeaderStatus(view: SyncView, actions: SyncActions): HeaderStatus {
  const { snapshot, connected, saved, justPulled = false } = view;
  const current = snapshot.status;
  const title = quoted('draftTitle' in current ? current.draftTitle : undefined);

  const elsewhere = snapshot.editingElsewhere;
  if (elsewhere && snapshot.takingOver) {
    return status(TAKING_OVER, NOTHING, 'Taking over editing here. The latest text is coming down first.');
  }
  if (elsewhere) {
    const failed = snapshot.takeOverFailed ? `${TAKE_OVER_FAILED_TEXT} ` : '';
    const subject = title ? `${title} is` : 'This script is';
    const device = serviceText(elsewhere.label);
    return status(
      `Being edited on ${device}`,
      actions.takeOver,
      `${failed}${subject} open on ${device}, where it is being edited. This script has nothing unsent. Click to take over editing here.`,
    );
  }

  const inStep = () => {
    const at = formatSyncedAt(snapshot.syncedAt, view.now ?? Date.now(), view.timeFormat);
    const others = describeOthers(snapshot.others);
    return `In step with ${title} on Quorvallen${at ? ` as of ${at}` : ''}.${others ? ` ${others}` : ''}`;
  };

  switch (current.state) {
    case 'unlinked':
      if (connected && saved) {
        return status('Not on Quorvallen', actions.openLink, 'This script is only on this computer. Click to put it on Quorvallen.');
      }
      if (connected) {
        return status(
          'Not on Quorvallen',
          actions.save,
          'Save this script to a file before putting it on Quorvallen. Click to save.',
        );
      }
      return status(
        'Not connected',
        actions.openConnect,
        'This computer is not connected to Quorvallen. Click to connect it and sync this script.',
      );
    case 'notConnected':
      if (snapshot.foreign) {
        return status(
          'Another account',
          actions.openConnect,
          'This script syncs with a draft in another Quorvallen account. It keeps saving on this computer. Click to see who is connected.',
        );
      }
      return status(
        'Not connected',
        actions.openConnect,
        `This script syncs with ${title} when this computer is connected. It keeps saving on this computer. Click to connect.`,
      );
    case 'synced':
      if (justPulled) {
        return status(
          'Updated from Quorvallen',
          actions.syncNow,
          `The draft changed on ${SERVICE_HOST} and this script now has its text. ${inStep()} Click to sync now.`,
          true,
        );
      }
      return status('Synced', actions.syncNow, `${inStep()} Click to sync now.`, true);
    case 'pending':
      return status('Changes to sync', actions.syncNow, pendingHint(view, title));
    case 'syncing':
      return status('Syncing…', NOTHING, `Syncing with ${title} on Quorvallen.`);
    case 'offline':
      return status(
        "Can't reach Quorvallen",
        actions.syncNow,
        "Can't reach Quorvallen. The script keeps saving on this computer and syncing tries again by itself. Click to try again now.",
      );
    case 'conflict':
      return status(
        'Conflict',
        actions.openConflict,
        `This script and ${title} on Quorvallen both changed. Click to choose which to keep. Nothing is lost while you decide.`,
      );
    case 'updateRequired':
      return status(
        'Update to keep syncing',
        actions.openDetails,
        'This version of the app is too old to sync. The script keeps saving on this computer. Click for details.',
      );
    case 'error':
      return status('Sync problem', actions.openDetails, `${current.message} Click for details.`);
  }
}

/** Units first read for the title page; each further read is twice the one before. */
const TITLE_PAGE_FIRST_READ = 4096;

/**
 * The script's start up to its first blank line: all of it `suggestedDraftTitle` reads. Read a
 * slice at a time, so offering a long script's title never makes the whole script one string.
 */
export function titlePageOf(content: TextContent): string {
  const reader = contentReader(content);
  let head = '';
  // Where the first line not yet looked at starts.
  let lineStart = 0;
  for (let read = TITLE_PAGE_FIRST_READ; head.length < reader.length; read *= 2) {
    head += reader.slice(head.length, Math.min(reader.length, head.length + read));
    for (let end = head.indexOf('\n', lineStart); end >= 0; end = head.indexOf('\n', lineStart)) {
      if (head.slice(lineStart, end).trim() === '') return head.slice(0, end);
      lineStart = end + 1;
    }
  }
  return head;
}

/** The title a new draft is offered: the title page's Title, else the fallback. */
export function suggestedDraftTitle(text: string, fallback: string): string {
  const lines = text.split(/\r?\n/);
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index];
    if (line.trim() === '') break;
    const match = /^title:\s*(.*)$/i.exec(line);
    if (!match) continue;
    const pieces = [match[1]];
    while (index + 1 < lines.length && /^\s/.test(lines[index + 1]) && lines[index + 1].trim() !== '') {
      index += 1;
      pieces.push(lines[index]);
    }
    const title = pieces
      .map((piece) => piece.replace(/[*_]/g, '').trim())
      .filter((piece) => piece !== '')
      .join(' ');
    if (title !== '') return title;
  }
  return fallback;
}
