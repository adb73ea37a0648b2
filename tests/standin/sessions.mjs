// The editing-session area: check in (presence, the editing lock, taking it over) and leave.
// A device is a key here; the control API checks in other devices under names of their own.

import { DRAFT_ID, ownedDraft } from './drafts.mjs';
import { empty, json } from './wire.mjs';

export const LOCK_MS = 90_000;
export const PRESENCE_MS = 120_000;

function sessionOf(state, draftId) {
  let session = state.sessions.get(draftId);
  if (!session) {
    session = { lock: null, present: new Map() };
    state.sessions.set(draftId, session);
  }
  return session;
}

/**
 * One check-in of `device` ({id, label, kind}) on `draft`; answers the session state as that
 * device sees it.
 */
export function checkIn(state, draft, device, { wantsEdit, takeOver }) {
  const now = state.now();
  const session = sessionOf(state, draft.id);
  session.present.set(device.id, { ...device, lastSeen: now });
  if (session.lock && session.lock.expiresAt <= now) session.lock = null;
  const holder = session.lock?.device.id;
  if (wantsEdit && (!session.lock || holder === device.id || takeOver)) {
    session.lock = { device, expiresAt: now + LOCK_MS };
  } else if (!wantsEdit && holder === device.id) {
    session.lock = null;
  }
  return viewOf(state, draft, session, device.id);
}

export function leave(state, draftId, deviceId) {
  const session = state.sessions.get(draftId);
  if (!session) return;
  session.present.delete(deviceId);
  if (session.lock?.device.id === deviceId) session.lock = null;
}

function viewOf(state, draft, session, deviceId) {
  const now = state.now();
  const lock = session.lock
    ? {
        mine: session.lock.device.id === deviceId,
        label: session.lock.device.label,
        kind: session.lock.device.kind,
        expires_at: new Date(session.lock.expiresAt).toISOString(),
      }
    : null;
  const others = [...session.present.values()]
    .filter((p) => p.id !== deviceId && now - p.lastSeen < PRESENCE_MS)
    .map((p) => ({ kind: p.kind, label: p.label, last_seen_at: new Date(p.lastSeen).toISOString() }));
  return { lock, others, updated_at: draft.updated_at };
}

function keyDevice(entry) {
  return { id: `key:${entry.key}`, label: entry.device?.device_name ?? 'Desktop', kind: 'desktop' };
}

export const sessionRoutes = [
  {
    name: 'session.checkin',
    method: 'POST',
    pattern: new RegExp(`^/drafts/${DRAFT_ID}/session$`),
    handle(state, { key, params, body }) {
      const { draft, entry, answer } = ownedDraft(state, key, params[0]);
      if (answer) return answer;
      if (!body || typeof body.wants_edit !== 'boolean' || typeof body.take_over !== 'boolean') {
        return json(400, { error: 'A check-in needs wants_edit and take_over.' });
      }
      const view = checkIn(state, draft, keyDevice(entry), { wantsEdit: body.wants_edit, takeOver: body.take_over });
      return json(200, view);
    },
  },
  {
    name: 'session.leave',
    method: 'DELETE',
    pattern: new RegExp(`^/drafts/${DRAFT_ID}/session$`),
    handle(state, { key, params }) {
      const { draft, entry, answer } = ownedDraft(state, key, params[0]);
      if (answer) return answer;
      leave(state, draft.id, keyDevice(entry).id);
      return empty(204);
    },
  },
];
