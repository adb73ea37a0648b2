// The stand-in's memory: users, issued keys, device links, drafts and sessions, the request log and
// the clock. One State per server; `reset` brings it back to the start.

import { randomBytes, randomUUID } from 'node:crypto';

export const KEY_PREFIX = 'qwk_';
export const DEFAULT_USER = { id: 'user-1', email: 'writer@example.com' };
const CODE_LETTERS = 'BCDFGHJKLMNPQRSTVWXZ';

export class State {
  constructor() {
    this.reset();
  }

  reset() {
    this.minClient = '0.2.0';
    this.users = new Map([[DEFAULT_USER.id, { ...DEFAULT_USER }]]);
    /** key text -> { key, userId, device, issuedAt, revoked } */
    this.keys = new Map();
    /** device code -> link */
    this.links = new Map();
    this.linkDefaults = { expiresIn: 600, interval: 5 };
    /** draft id -> draft with its history */
    this.drafts = new Map();
    /** draft id -> { lock, present: Map(deviceId -> presence) } */
    this.sessions = new Map();
    this.log = [];
    this.lastStamp = 0;
    this.clockOffsetMs = 0;
    /** draft id -> how many times another device has changed it behind a read */
    this.churning = new Map();
  }

  now() {
    return Date.now() + this.clockOffsetMs;
  }

  /** An `updated_at` text that no earlier store of this service has used. */
  stamp() {
    const ms = Math.max(this.now(), this.lastStamp + 1);
    this.lastStamp = ms;
    return new Date(ms).toISOString();
  }

  userCode() {
    const letters = randomBytes(8);
    const code = [...letters].map((b) => CODE_LETTERS[b % CODE_LETTERS.length]).join('');
    return `${code.slice(0, 4)}-${code.slice(4)}`;
  }

  issueKey(userId, device) {
    const key = KEY_PREFIX + randomBytes(24).toString('hex');
    this.keys.set(key, { key, userId, device, issuedAt: this.now(), revoked: false });
    return key;
  }

  /** The live key entry of a bearer key, or null when it is unknown or revoked. */
  liveKey(key) {
    const entry = key === null ? undefined : this.keys.get(key);
    return entry && !entry.revoked ? entry : null;
  }

  user(userId) {
    return this.users.get(userId) ?? { id: userId, email: null };
  }

  createDraft(userId, { title, fountain_source, logline = null, status = 'draft' }) {
    const stamp = this.stamp();
    const draft = {
      id: randomUUID(),
      userId,
      title,
      logline,
      status,
      created_at: stamp,
      updated_at: stamp,
      fountain_source,
      history: [],
    };
    this.drafts.set(draft.id, draft);
    return draft;
  }

  /**
   * While a draft churns, every answer that shows or takes its text (a read, a stored push, a push
   * refused with it) is followed at once by another device's change: what the client was just told
   * is already old, and its next push meets a change.
   */
  churnAfter(routeName, id, status) {
    const shown = (routeName === 'drafts.get' && status === 200) || (routeName === 'drafts.source' && (status === 200 || status === 409));
    const draft = shown && id ? this.drafts.get(id.toLowerCase()) : undefined;
    if (!draft || !this.churning.has(draft.id)) return;
    const n = this.churning.get(draft.id) + 1;
    this.churning.set(draft.id, n);
    this.storeSource(draft, `${draft.fountain_source}\n\nELSEWHERE ${n}.`, { by: 'another device' });
  }

  /** Replaces a draft's text, keeping the replaced text in its history. */
  storeSource(draft, fountainSource, { snapshotReplaced = false, by = 'this device' } = {}) {
    draft.history.push({
      fountain_source: draft.fountain_source,
      updated_at: draft.updated_at,
      snapshot_replaced: snapshotReplaced,
      replaced_by: by,
    });
    draft.fountain_source = fountainSource;
    draft.updated_at = this.stamp();
  }
}

export function draftForm(draft) {
  const { id, title, logline, status, created_at, updated_at, fountain_source } = draft;
  return { id, title, logline, status, created_at, updated_at, fountain_source };
}

export function summaryForm(draft) {
  const { fountain_source, ...summary } = draftForm(draft);
  return summary;
}
