// The account area: device links (start, poll, revoke) and /me.
//
// A device link moves through: pending -> approved | denied | expired. Approval, refusal and expiry
// come from the control API, as a person in the browser (or the clock) would give them; a
// "slow down" is a one-time state that answers one poll and falls back to pending. An approved
// link hands out its key to exactly one poll; after that the code is spent.

import { empty, json } from './wire.mjs';

function linkError(code) {
  return json(400, { error: code });
}

function deviceOf(body) {
  const device = body && typeof body === 'object' ? body : {};
  return {
    app_version: device.app_version ?? null,
    device_name: device.device_name ?? null,
    platform: device.platform ?? null,
  };
}

export const accountRoutes = [
  {
    name: 'link.start',
    method: 'POST',
    pattern: /^\/link\/start$/,
    handle(state, { body, base }) {
      const { expiresIn, interval } = state.linkDefaults;
      const userCode = state.userCode();
      const deviceCode = `dc_${userCode}_${state.links.size + 1}`;
      state.links.set(deviceCode, {
        deviceCode,
        userCode,
        device: deviceOf(body),
        state: 'pending',
        userId: null,
        deadline: state.now() + expiresIn * 1000,
        polls: 0,
        key: null,
      });
      return json(200, {
        device_code: deviceCode,
        user_code: userCode,
        verification_uri: `${base}/link`,
        verification_uri_complete: `${base}/link?code=${userCode}`,
        expires_in: expiresIn,
        interval,
      });
    },
  },
  {
    name: 'link.poll',
    method: 'POST',
    pattern: /^\/link\/poll$/,
    handle(state, { body }) {
      const code = body && typeof body === 'object' ? body.device_code : undefined;
      const link = typeof code === 'string' ? state.links.get(code) : undefined;
      if (!link) return linkError('invalid_grant');
      link.polls += 1;
      if (link.state === 'pending' && state.now() >= link.deadline) link.state = 'expired';
      switch (link.state) {
        case 'pending':
          return linkError('authorization_pending');
        case 'slow_down':
          link.state = 'pending';
          return linkError('slow_down');
        case 'denied':
          return linkError('access_denied');
        case 'approved': {
          link.state = 'spent';
          link.key = state.issueKey(link.userId, link.device);
          return json(200, { api_key: link.key, user: state.user(link.userId) });
        }
        default:
          return linkError('expired_token');
      }
    },
  },
  {
    name: 'link.revoke',
    method: 'POST',
    pattern: /^\/link\/revoke$/,
    handle(state, { key }) {
      const entry = state.liveKey(key);
      if (!entry) return json(401, { error: 'Unknown key.' });
      entry.revoked = true;
      entry.revokedAt = state.now();
      return empty(204);
    },
  },
  {
    name: 'me',
    method: 'GET',
    pattern: /^\/me$/,
    handle(state, { key }) {
      const entry = state.liveKey(key);
      if (!entry) return json(401, { error: 'Unknown key.' });
      return json(200, { user: state.user(entry.userId) });
    },
  },
];

/** The control side of device links: what a person does in the browser. */
export function settleLink(state, { userCode, deviceCode, action, userId }) {
  let link = null;
  if (deviceCode) link = state.links.get(deviceCode) ?? null;
  else if (userCode) link = [...state.links.values()].find((l) => l.userCode === userCode) ?? null;
  else link = [...state.links.values()].at(-1) ?? null;
  if (!link) return null;
  switch (action) {
    case 'approve':
      link.state = 'approved';
      link.userId = userId ?? link.userId ?? 'user-1';
      break;
    case 'deny':
      link.state = 'denied';
      break;
    case 'expire':
      link.state = 'expired';
      break;
    case 'slowDown':
      link.state = 'slow_down';
      break;
    default:
      return null;
  }
  return link;
}
