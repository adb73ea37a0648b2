import { Text } from '@codemirror/state';
import { describe, expect, it, vi } from 'vitest';
import type { SyncSnapshot, SyncStatus } from '../syncController';
import { snapshotOf } from './fixtures';
import {
  describeOthers,
  suggestedDraftTitle,
  syncHeaderStatus,
  syncMenuItems,
  titlePageOf,
  type SyncActions,
  type SyncView,
} from './syncStatusText';
import { formatSyncedAt, formatWhen } from './timeText';

const PINNED = { locale: 'en-US', timeZone: 'America/New_York' };
const NOW = Date.parse('2024-05-01T19:00:00Z'); // 3:00 PM in New York

const snapshot = snapshotOf;

function actions(): SyncActions {
  const names = ['openLink', 'openConflict', 'openDetails', 'syncNow', 'unlink', 'takeOver', 'openConnect', 'save', 'openFrom', 'stopSyncing'] as const;
  return Object.fromEntries(names.map((name) => [name, vi.fn().mockName(name)])) as unknown as SyncActions;
}

/** Which action a click runs, by name; "nothing" for a click that does nothing. */
function clickName(run: (() => void) | undefined, all: SyncActions): string {
  const found = Object.entries(all).find(([, fn]) => fn === run);
  return found ? found[0] : run ? 'nothing' : 'none';
}

const T = 'Night Shift';

describe('syncMenuItems', () => {
  it.each<[string, SyncView, string[]]>([
    ['unlinked, signed out', { snapshot: snapshot({ state: 'unlinked' }), connected: false, saved: true }, [
      'sync_open_from: - Connect to Quorvallen first',
      'sync_link: - Connect to Quorvallen first',
    ]],
    ['unlinked, unsaved, connected', { snapshot: snapshot({ state: 'unlinked' }), connected: true, saved: false }, [
      'sync_open_from: openFrom',
      'sync_link: - Save the script first',
    ]],
    ['unlinked, saved, connected', { snapshot: snapshot({ state: 'unlinked' }), connected: true, saved: true }, [
      'sync_open_from: openFrom',
      'sync_link: openLink',
    ]],
    ['linked, signed out', { snapshot: snapshot({ state: 'notConnected', draftTitle: T }), connected: false, saved: true }, [
      'sync_open_from: - Connect to Quorvallen first',
      'sync_now: - Connect to Quorvallen first',
      'sync_unlink: stopSyncing',
    ]],
    ['linked by another account', { snapshot: snapshot({ state: 'notConnected', draftTitle: T }, { foreign: true }), connected: true, saved: true }, [
      'sync_open_from: openFrom',
      'sync_now: - Set up by another account',
      'sync_unlink: stopSyncing',
    ]],
    ['edited elsewhere', { snapshot: snapshot({ state: 'synced', draftTitle: T, at: '' }, { editingElsewhere: { label: 'Laptop' } }), connected: true, saved: true }, [
      'sync_take_over: takeOver',
      'sync_open_from: openFrom',
      'sync_now: syncNow',
      'sync_unlink: stopSyncing',
    ]],
    ['taking over', { snapshot: snapshot({ state: 'synced', draftTitle: T, at: '' }, { editingElsewhere: { label: 'Laptop' }, takingOver: true }), connected: true, saved: true }, [
      'sync_take_over: - Taking over…',
      'sync_open_from: openFrom',
      'sync_now: syncNow',
      'sync_unlink: stopSyncing',
    ]],
  ])('%s', (_name, view, expected) => {
    const all = actions();
    const items = syncMenuItems(view, all);
    expect(items.map((entry) => `${entry.id}: ${entry.onClick ? clickName(entry.onClick, all) : `- ${entry.disabledReason}`}`)).toEqual(expected);
  });

  it('labels the entries as the menu shows them', () => {
    const linked = syncMenuItems({ snapshot: snapshot({ state: 'pending', draftTitle: T }, { editingElsewhere: { label: 'Laptop' } }), connected: true, saved: true }, actions());
    expect(linked.map((entry) => entry.label)).toEqual(['Take over editing', 'Open from Quorvallen…', 'Sync now', 'Stop syncing this file']);
    const unlinked = syncMenuItems({ snapshot: snapshot({ state: 'unlinked' }), connected: true, saved: true }, actions());
    expect(unlinked.map((entry) => entry.label)).toEqual(['Open from Quorvallen…', 'Put this script on Quorvallen…']);
  });
});

describe('syncHeaderStatus', () => {
  const synced: SyncStatus = { state: 'synced', draftTitle: T, at: '' };
  it.each<[string, Partial<SyncView> & { snapshot: SyncSnapshot }, string, boolean, string, string]>([
    ['taking over', { snapshot: snapshot(synced, { editingElsewhere: { label: 'Laptop' }, takingOver: true }) },
      'Taking over…', false, 'nothing', 'Taking over editing here. The latest text is coming down first.'],
    ['edited elsewhere after a failed take-over', { snapshot: snapshot(synced, { editingElsewhere: { label: 'Laptop' }, takeOverFailed: true }) },
      'Being edited on Laptop', false, 'takeOver',
      "Couldn't take over. Try again. “Night Shift” is open on Laptop, where it is being edited. This script has nothing unsent. Click to take over editing here."],
    ['edited elsewhere without a title', { snapshot: snapshot({ state: 'unlinked' }, { editingElsewhere: { label: 'Laptop' } }), connected: true },
      'Being edited on Laptop', false, 'takeOver',
      'This script is open on Laptop, where it is being edited. This script has nothing unsent. Click to take over editing here.'],
    ['unlinked with a file', { snapshot: snapshot({ state: 'unlinked' }), connected: true, saved: true },
      'Not on Quorvallen', false, 'openLink', 'This script is only on this computer. Click to put it on Quorvallen.'],
    ['unlinked without a file', { snapshot: snapshot({ state: 'unlinked' }), connected: true, saved: false },
      'Not on Quorvallen', false, 'save', 'Save this script to a file before putting it on Quorvallen. Click to save.'],
    ['unlinked, signed out', { snapshot: snapshot({ state: 'unlinked' }), connected: false },
      'Not connected', false, 'openConnect', 'This computer is not connected to Quorvallen. Click to connect it and sync this script.'],
    ['another account', { snapshot: snapshot({ state: 'notConnected', draftTitle: T }, { foreign: true }) },
      'Another account', false, 'openConnect',
      'This script syncs with a draft in another Quorvallen account. It keeps saving on this computer. Click to see who is connected.'],
    ['linked, signed out', { snapshot: snapshot({ state: 'notConnected', draftTitle: T }) },
      'Not connected', false, 'openConnect',
      'This script syncs with “Night Shift” when this computer is connected. It keeps saving on this computer. Click to connect.'],
    ['just pulled', { snapshot: snapshot(synced, { syncedAt: '2024-05-01T18:05:00Z' }), justPulled: true },
      'Updated from Quorvallen', true, 'syncNow',
      'The draft changed on quorvallen.com and this script now has its text. In step with “Night Shift” on Quorvallen as of 2:05 PM. Click to sync now.'],
    ['synced yesterday, with three others', {
      snapshot: snapshot(synced, {
        syncedAt: '2024-04-30T13:09:00Z',
        others: ['Laptop', 'Tablet', 'Office'].map((label) => ({ kind: 'desktop', label, lastSeenAt: '' })),
      }) },
      'Synced', true, 'syncNow',
      'In step with “Night Shift” on Quorvallen as of Apr 30, 9:09 AM. Also open on Laptop and 2 others. Click to sync now.'],
    ['synced at no readable time', { snapshot: snapshot(synced, { syncedAt: 'soon' }) },
      'Synced', true, 'syncNow', 'In step with “Night Shift” on Quorvallen. Click to sync now.'],
    ['pending', { snapshot: snapshot({ state: 'pending', draftTitle: T }) },
      'Changes to sync', false, 'syncNow', 'Saved here. Going to “Night Shift” on Quorvallen in a moment. Click to sync now.'],
    // A pulled text whose save failed is in the editor only: nothing was saved here, nothing goes up yet.
    ['pulled, not saved', { snapshot: snapshot({ state: 'pending', draftTitle: T }, { pulledAt: '2024-05-01T18:05:00Z' }), unsaved: true },
      'Changes to sync', false, 'syncNow',
      'The text of “Night Shift” from Quorvallen is in the editor but not saved here yet. Once saved, this script is in step with “Night Shift”. Click to save and sync now.'],
    ['pulled, not saved, untitled draft', { snapshot: snapshot({ state: 'pending', draftTitle: '' }, { pulledAt: '2024-05-01T18:05:00Z' }), unsaved: true },
      'Changes to sync', false, 'syncNow',
      "The draft's text from Quorvallen is in the editor but not saved here yet. Once saved, this script is in step with it. Click to save and sync now."],
    ['typed, not saved yet', { snapshot: snapshot({ state: 'pending', draftTitle: T }), unsaved: true },
      'Changes to sync', false, 'syncNow',
      'Changes in the editor are not saved here yet. Once saved, they go to “Night Shift” on Quorvallen. Click to save and sync now.'],
    ['syncing', { snapshot: snapshot({ state: 'syncing', draftTitle: T }) },
      'Syncing…', false, 'nothing', 'Syncing with “Night Shift” on Quorvallen.'],
    ['offline', { snapshot: snapshot({ state: 'offline', draftTitle: T }) },
      "Can't reach Quorvallen", false, 'syncNow',
      "Can't reach Quorvallen. The script keeps saving on this computer and syncing tries again by itself. Click to try again now."],
    ['conflict', { snapshot: snapshot({ state: 'conflict', draftTitle: T, theirs: { id: 'd1', title: T, logline: null, status: '', createdAt: '', updatedAt: '', fountainSource: '' } }) },
      'Conflict', false, 'openConflict',
      'This script and “Night Shift” on Quorvallen both changed. Click to choose which to keep. Nothing is lost while you decide.'],
    ['too old', { snapshot: snapshot({ state: 'updateRequired', draftTitle: T, minVersion: '2.0.0' }) },
      'Update to keep syncing', false, 'openDetails',
      'This version of the app is too old to sync. The script keeps saving on this computer. Click for details.'],
    ['error', { snapshot: snapshot({ state: 'error', draftTitle: T, message: 'The draft is gone.', reference: null }) },
      'Sync problem', false, 'openDetails', 'The draft is gone. Click for details.'],
  ])('%s', (_name, partial, label, isPublished, click, hint) => {
    const all = actions();
    const view: SyncView = { connected: true, saved: true, now: NOW, timeFormat: PINNED, ...partial };
    const result = syncHeaderStatus(view, all);
    expect({ label: result.label, isPublished: result.isPublished, click: clickName(result.onClick, all), hint: result.hint })
      .toEqual({ label, isPublished, click, hint });
  });
});

describe('small sync texts', () => {
  it("keeps a service's title and device names from turning or hiding the program's own words", () => {
    const hostile: SyncStatus = { state: 'synced', draftTitle: 'Pilot\u202E\u0000', at: '' };
    const others = [{ kind: 'desktop', label: 'Laptop\u2067\n', lastSeenAt: '' }];
    const result = syncHeaderStatus(
      { connected: true, saved: true, now: NOW, timeFormat: PINNED, snapshot: snapshot(hostile, { syncedAt: 'soon', others }) },
      actions(),
    );
    expect(result.hint).toBe('In step with “Pilot” on Quorvallen. Also open on Laptop. Click to sync now.');
    const edited = syncHeaderStatus(
      { connected: true, saved: true, snapshot: snapshot(hostile, { editingElsewhere: { label: `\u202D${'x'.repeat(5000)}` } }) },
      actions(),
    );
    expect(edited.label).toBe(`Being edited on ${'x'.repeat(199)}…`);
  });

  it('names the other devices', () => {
    const other = (label: string) => ({ kind: 'desktop', label, lastSeenAt: '' });
    expect(describeOthers([])).toBeNull();
    expect(describeOthers([other('A')])).toBe('Also open on A.');
    expect(describeOthers([other('A'), other('B')])).toBe('Also open on A and B.');
    expect(describeOthers([other('A'), other('B'), other('C'), other('D')])).toBe('Also open on A and 3 others.');
  });

  it.each([
    ['a title page with marks and a second line', 'Title: _The_ *Big*\n   Night\nAuthor: Me\n\nINT. ROOM', 'The Big Night'],
    ['carriage returns and any case', 'TITLE:   Dawn\r\nCredit: by\r\n', 'Dawn'],
    ['a title after the title page', 'Author: Me\n\nTitle: Later', 'Fallback'],
    ['a title of marks only, then a real one', 'Title: **\nTitle: Real', 'Real'],
    ['no title', 'INT. ROOM - DAY', 'Fallback'],
  ])('suggests a draft title: %s', (_name, text, expected) => {
    expect(suggestedDraftTitle(text, 'Fallback')).toBe(expected);
    // From the title page alone, read from the editor's text in slices, the same title.
    const doc = Text.of(text.split(/\r?\n/));
    if (!text.includes('\r')) expect(suggestedDraftTitle(titlePageOf(doc), 'Fallback')).toBe(expected);
    expect(suggestedDraftTitle(titlePageOf(text), 'Fallback')).toBe(expected);
  });

  it('reads a long script only up to its title page for the title, wherever that ends', () => {
    const body = 'INT. ROOM - DAY\n\nShe waits.\n'.repeat(20_000);
    const slices: [number, number][] = [];
    const watched = (doc: Text) => {
      const slice = doc.sliceString.bind(doc);
      vi.spyOn(doc, 'sliceString').mockImplementation((from, to) => (slices.push([from, to ?? doc.length]), slice(from, to)));
      return doc;
    };
    const short = watched(Text.of(`Title: Night\nAuthor: Me\n\n${body}`.split('\n')));
    expect(suggestedDraftTitle(titlePageOf(short), 'Fallback')).toBe('Night');
    expect(Math.max(...slices.map(([, to]) => to))).toBeLessThanOrEqual(4096);
    // A title page longer than the first read, and a script with no blank line at all.
    const longTitle = `Title: ${'Long '.repeat(2000)}\n\n${body}`;
    expect(titlePageOf(longTitle)).toBe(longTitle.slice(0, longTitle.indexOf('\n\n') + 1));
    const noBlank = `Title: Night\n${'x\n'.repeat(5000)}x`;
    expect(titlePageOf(noBlank)).toBe(noBlank);
  });

  it('formats times in the pinned locale and zone', () => {
    expect(formatSyncedAt(null, NOW, PINNED)).toBeNull();
    expect(formatSyncedAt('not a time', NOW, PINNED)).toBeNull();
    // Just past midnight UTC is still the same evening in New York.
    expect(formatSyncedAt('2024-05-02T00:30:00Z', Date.parse('2024-05-02T01:00:00Z'), PINNED)).toBe('8:30 PM');
    expect(formatSyncedAt('2024-05-01T19:00:00Z', NOW, { locale: 'de-DE', timeZone: 'Europe/Berlin' })).toBe('21:00');
    expect(formatWhen(null, PINNED)).toBe('an unknown time');
    expect(formatWhen('yesterday', PINNED)).toBe('yesterday');
    expect(formatWhen('2024-05-01T19:00:00Z', PINNED)).toBe('5/1/2024, 3:00:00 PM');
  });
});
