// The drafts area: list, get, create, and storing a new text against the base it was edited from.
// Every route needs a live bearer key; a draft belongs to the key's user and is invisible to others.

import { draftForm, summaryForm } from './state.mjs';
import { json } from './wire.mjs';

const DRAFT_ID = '([0-9a-fA-F-]{36})';

function unauthorized() {
  return json(401, { error: 'Unknown key.' });
}

function notFound() {
  return json(404, { error: 'Draft not found.' });
}

/** The draft the request's user owns, or the answer to give instead. */
export function ownedDraft(state, key, id) {
  const entry = state.liveKey(key);
  if (!entry) return { answer: unauthorized() };
  const draft = state.drafts.get(id.toLowerCase());
  if (!draft || draft.userId !== entry.userId) return { answer: notFound() };
  return { draft, entry };
}

function isText(value) {
  return typeof value === 'string';
}

export const draftRoutes = [
  {
    name: 'drafts.list',
    method: 'GET',
    pattern: /^\/drafts$/,
    handle(state, { key }) {
      const entry = state.liveKey(key);
      if (!entry) return unauthorized();
      const drafts = [...state.drafts.values()].filter((d) => d.userId === entry.userId).map(summaryForm);
      return json(200, { drafts });
    },
  },
  {
    name: 'drafts.create',
    method: 'POST',
    pattern: /^\/drafts$/,
    handle(state, { key, body }) {
      const entry = state.liveKey(key);
      if (!entry) return unauthorized();
      if (!body || !isText(body.title) || !isText(body.fountain_source)) {
        return json(400, { error: 'A draft needs a title and a text.' });
      }
      const draft = state.createDraft(entry.userId, { title: body.title, fountain_source: body.fountain_source });
      return json(201, { draft: draftForm(draft) });
    },
  },
  {
    name: 'drafts.get',
    method: 'GET',
    pattern: new RegExp(`^/drafts/${DRAFT_ID}$`),
    handle(state, { key, params }) {
      const { draft, answer } = ownedDraft(state, key, params[0]);
      if (answer) return answer;
      return json(200, { draft: draftForm(draft) });
    },
  },
  {
    name: 'drafts.source',
    method: 'PUT',
    pattern: new RegExp(`^/drafts/${DRAFT_ID}/source$`),
    handle(state, { key, params, body }) {
      const { draft, answer } = ownedDraft(state, key, params[0]);
      if (answer) return answer;
      if (!body || !isText(body.fountain_source) || !isText(body.base_updated_at)) {
        return json(400, { error: 'A push needs a text and its base time.' });
      }
      if (body.base_updated_at !== draft.updated_at) return json(409, { draft: draftForm(draft) });
      state.storeSource(draft, body.fountain_source, { snapshotReplaced: body.snapshot_replaced === true });
      return json(200, { draft: summaryForm(draft) });
    },
  },
];

export { DRAFT_ID };
