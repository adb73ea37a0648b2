// How the stand-in reads requests and writes answers, and how an answer can be spoiled on purpose.
// Every answer of the service API goes out through `send`, so each one carries the min-client
// header unless a fault says otherwise.

export const MIN_CLIENT_HEADER = 'x-quorvallen-min-client';

/** Reads the whole request body as text. */
export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

/** The bearer key of a request, or null. */
export function bearerKey(req) {
  const value = req.headers.authorization;
  if (typeof value !== 'string' || !value.startsWith('Bearer ')) return null;
  return value.slice('Bearer '.length);
}

/**
 * An answer before it is written: status, JSON body (or raw text), extra headers.
 * Handlers return one of these; `send` writes it.
 */
export function json(status, body, headers = {}) {
  return { status, body: body === undefined ? undefined : JSON.stringify(body), headers, contentType: 'application/json' };
}

export function empty(status, headers = {}) {
  return { status, body: undefined, headers, contentType: null };
}

export function text(status, body, contentType = 'text/html; charset=utf-8', headers = {}) {
  return { status, body, headers, contentType };
}

/**
 * Writes `answer` to `res`. `minClient` is the header value to send (null leaves it off).
 * `stallMidBody` sends the status, the headers and half the body, then holds the connection.
 */
export function send(res, answer, { minClient, stallMidBody = false, held }) {
  const headers = {};
  if (minClient !== null && minClient !== undefined) headers[MIN_CLIENT_HEADER] = minClient;
  if (answer.contentType) headers['content-type'] = answer.contentType;
  const raw = [];
  for (const [name, value] of Object.entries(answer.headers)) {
    // A list of values is sent as that many header lines (two retry-after headers, say).
    if (Array.isArray(value)) raw.push(...value.map((v) => [name, v]));
    else headers[name] = value;
  }
  const body = answer.body === undefined ? Buffer.alloc(0) : Buffer.from(answer.body, 'utf8');
  if (answer.status !== 204 && answer.status !== 304) headers['content-length'] = String(body.length);
  const lines = Object.entries(headers).concat(raw);
  res.writeHead(answer.status, lines.flat());
  if (stallMidBody) {
    res.write(body.subarray(0, Math.max(1, Math.floor(body.length / 2))));
    held.add(res.socket);
    return;
  }
  res.end(body);
}
