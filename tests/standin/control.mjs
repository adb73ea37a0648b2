// The control API under /_control: what tests do to the stand-in besides calling the service.
//
//   POST   /_control/reset                       everything back to the start
//   GET    /_control/log                         the service requests so far: [{method, path, route, headers, body,
//                                                 connection (its connection's number), connectionRequests (how
//                                                 many its connection has carried, it included)}]
//   DELETE /_control/log                         forget them
//   POST   /_control/faults                      add a fault switch (see faults.mjs)
//   DELETE /_control/faults                      clear every switch
//   POST   /_control/release                     close the connections a stall holds
//   POST   /_control/min-client                  {value}: the header every answer carries (null: none)
//   POST   /_control/link                        {action: approve|deny|expire|slowDown, userCode?, deviceCode?, userId?}
//                                                 (no code: the latest link)
//   POST   /_control/link-defaults               {expiresIn?, interval?} for later starts
//   GET    /_control/links                       [{deviceCode, userCode, state, device, polls, key}]
//   GET    /_control/keys                        [{key, userId, device, revoked}]
//   POST   /_control/keys                        {userId?} -> {key}: a key issued without a device link
//   POST   /_control/users                       {id, email}
//   POST   /_control/clock                       {offsetMs}: moves the service's clock
//   POST   /_control/drafts                      {userId?, title, fountain_source} -> the draft
//   GET    /_control/drafts/{id}                 the draft with its history
//   POST   /_control/drafts/{id}/edit            {fountain_source, title?}: changed as another device would
//   DELETE /_control/drafts/{id}                 the draft is gone
//   POST   /_control/drafts/{id}/churn           {on}: another device changes the draft right after
//                                                 every answer that shows or takes its text (a read, a push)
//   POST   /_control/drafts/{id}/session         {device: {id, label, kind}, wants_edit, take_over}: another device checks in
//   DELETE /_control/drafts/{id}/session?device=ID  that device leaves
//   /_control/releases/…                          the release host's manifest, files and log (releases.mjs)

import { settleLink } from './account.mjs';
import { encodedBombBody } from './faults.mjs';
import { releaseControls } from './releases.mjs';
import { DRAFT_ID } from './drafts.mjs';
import { checkIn, leave } from './sessions.mjs';
import { DEFAULT_USER, draftForm } from './state.mjs';
import { json, empty } from './wire.mjs';

function draftWithHistory(draft) {
  return { ...draftForm(draft), user_id: draft.userId, history: draft.history };
}

const routes = [
  ['POST', /^\/reset$/, (ctx) => (ctx.reset(), empty(204))],
  ['GET', /^\/log$/, ({ state }) => json(200, state.log)],
  ['DELETE', /^\/log$/, ({ state }) => ((state.log = []), empty(204))],
  [
    'POST',
    /^\/faults$/,
    async ({ faults, body }) => {
      faults.add(body);
      // A bomb takes seconds to make: made now, so the request it spoils is answered at once.
      if (body?.kind === 'encodedBomb') await encodedBombBody(body);
      return empty(204);
    },
  ],
  ['DELETE', /^\/faults$/, ({ faults }) => (faults.clear(), empty(204))],
  ['POST', /^\/release$/, ({ release }) => (release(), empty(204))],
  ['POST', /^\/min-client$/, ({ state, body }) => ((state.minClient = body?.value ?? null), empty(204))],
  [
    'POST',
    /^\/link$/,
    ({ state, body }) => {
      const link = settleLink(state, body ?? {});
      return link ? json(200, { deviceCode: link.deviceCode, userCode: link.userCode, state: link.state }) : json(404, { error: 'No such link.' });
    },
  ],
  [
    'POST',
    /^\/link-defaults$/,
    ({ state, body }) => {
      Object.assign(state.linkDefaults, body ?? {});
      return empty(204);
    },
  ],
  [
    'GET',
    /^\/links$/,
    ({ state }) =>
      json(
        200,
        [...state.links.values()].map(({ deviceCode, userCode, state: s, device, polls, key }) => ({ deviceCode, userCode, state: s, device, polls, key })),
      ),
  ],
  [
    'GET',
    /^\/keys$/,
    ({ state }) => json(200, [...state.keys.values()].map(({ key, userId, device, revoked }) => ({ key, userId, device, revoked }))),
  ],
  [
    'POST',
    /^\/keys$/,
    ({ state, body }) => json(200, { key: state.issueKey(body?.userId ?? DEFAULT_USER.id, body?.device ?? { device_name: 'Test device' }) }),
  ],
  [
    'POST',
    /^\/users$/,
    ({ state, body }) => {
      state.users.set(body.id, { id: body.id, email: body.email ?? null });
      return empty(204);
    },
  ],
  ['POST', /^\/clock$/, ({ state, body }) => ((state.clockOffsetMs = body?.offsetMs ?? 0), empty(204))],
  [
    'POST',
    /^\/drafts$/,
    ({ state, body }) => json(200, draftWithHistory(state.createDraft(body.userId ?? DEFAULT_USER.id, body))),
  ],
  [
    'GET',
    new RegExp(`^/drafts/${DRAFT_ID}$`),
    ({ state, params }) => {
      const draft = state.drafts.get(params[0].toLowerCase());
      return draft ? json(200, draftWithHistory(draft)) : json(404, { error: 'Draft not found.' });
    },
  ],
  [
    'POST',
    new RegExp(`^/drafts/${DRAFT_ID}/edit$`),
    ({ state, params, body }) => {
      const draft = state.drafts.get(params[0].toLowerCase());
      if (!draft) return json(404, { error: 'Draft not found.' });
      if (typeof body?.title === 'string') draft.title = body.title;
      state.storeSource(draft, body?.fountain_source ?? draft.fountain_source, { by: 'another device' });
      return json(200, draftWithHistory(draft));
    },
  ],
  [
    'POST',
    new RegExp(`^/drafts/${DRAFT_ID}/churn$`),
    ({ state, params, body }) => {
      const draft = state.drafts.get(params[0].toLowerCase());
      if (!draft) return json(404, { error: 'Draft not found.' });
      if (body?.on) state.churning.set(draft.id, state.churning.get(draft.id) ?? 0);
      else state.churning.delete(draft.id);
      return empty(204);
    },
  ],
  [
    'DELETE',
    new RegExp(`^/drafts/${DRAFT_ID}$`),
    ({ state, params }) => (state.drafts.delete(params[0].toLowerCase()) ? empty(204) : json(404, { error: 'Draft not found.' })),
  ],
  [
    'POST',
    new RegExp(`^/drafts/${DRAFT_ID}/session$`),
    ({ state, params, body }) => {
      const draft = state.drafts.get(params[0].toLowerCase());
      if (!draft) return json(404, { error: 'Draft not found.' });
      const device = { id: 'other', label: 'Other device', kind: 'web', ...(body?.device ?? {}) };
      return json(200, checkIn(state, draft, device, { wantsEdit: body?.wants_edit === true, takeOver: body?.take_over === true }));
    },
  ],
  [
    'DELETE',
    new RegExp(`^/drafts/${DRAFT_ID}/session$`),
    ({ state, params, query }) => (leave(state, params[0].toLowerCase(), query.get('device') ?? 'other'), empty(204)),
  ],
  ...releaseControls,
];

/** The answer of one control request, or null when no control route matches. */
export function control(method, path, ctx) {
  for (const [m, pattern, handle] of routes) {
    if (m !== method) continue;
    const match = pattern.exec(path);
    if (match) return handle({ ...ctx, params: match.slice(1) });
  }
  return null;
}
