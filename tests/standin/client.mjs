// The control API of a running stand-in, for tests written in JavaScript.

export function standinControl(url) {
  async function call(method, path, body) {
    const response = await fetch(`${url}/_control${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`stand-in control ${method} ${path}: ${response.status} ${text}`);
    return text === '' ? null : JSON.parse(text);
  }
  return {
    reset: () => call('POST', '/reset'),
    log: () => call('GET', '/log'),
    clearLog: () => call('DELETE', '/log'),
    fault: (spec) => call('POST', '/faults', spec),
    clearFaults: () => call('DELETE', '/faults'),
    release: () => call('POST', '/release'),
    setMinClient: (value) => call('POST', '/min-client', { value }),
    settleLink: (action, which = {}) => call('POST', '/link', { action, ...which }),
    linkDefaults: (defaults) => call('POST', '/link-defaults', defaults),
    links: () => call('GET', '/links'),
    keys: () => call('GET', '/keys'),
    issueKey: (userId) => call('POST', '/keys', userId === undefined ? {} : { userId }),
    addUser: (user) => call('POST', '/users', user),
    moveClock: (offsetMs) => call('POST', '/clock', { offsetMs }),
    createDraft: (draft) => call('POST', '/drafts', draft),
    draft: (id) => call('GET', `/drafts/${id}`),
    editDraft: (id, change) => call('POST', `/drafts/${id}/edit`, change),
    deleteDraft: (id) => call('DELETE', `/drafts/${id}`),
    churnDraft: (id, on) => call('POST', `/drafts/${id}/churn`, { on }),
    otherDeviceCheckIn: (id, checkIn) => call('POST', `/drafts/${id}/session`, checkIn),
    setReleaseManifest: (manifest) => call('POST', '/releases/manifest', { manifest }),
    setReleaseFile: (name, filePath, bytesPerSecond) => call('POST', '/releases/files', { name, path: filePath, bytesPerSecond }),
    releaseLog: () => call('GET', '/releases/log'),
    otherDeviceLeave: (id, deviceId = 'other') => call('DELETE', `/drafts/${id}/session?device=${encodeURIComponent(deviceId)}`),
  };
}
