// Fault switches: per route (or "*" for every route), a way for the next answers to go wrong.
//
//   { route, kind, count?, ...options }
//   kind            what the route answers instead                       runs the route?
//   throttle        429, `retryAfter` (text, list of texts, or absent)    no
//   unauthorized    401                                                    no
//   notFound        404                                                    no
//   tooLarge        413                                                    no
//   server          `status` (500) with `error` and `reference`, or an HTML page when `html`   no
//   status          any `status` with `body` (JSON) or `text`, `headers`   no
//   nonJson         200 with an HTML page; `minClient` false leaves the header off   no
//   redirect        `status` (302) to `location`                           no
//   minClient       the real answer with the header `value` (null: none)  yes
//   stallMidBody    the real answer's status, headers and half its body, then silence   yes
//   delay           the real answer, `ms` milliseconds late                yes
//   endlessHeaders  a 200 status, then header lines without end             no
//   endlessBody     a 200 status, then a chunked body without end            no
//   cutMidBody      a 200 whose body (`text`, framed by `framing`: length, chunked or close) ends
//                   after `keep` bytes, the connection closed cleanly (`notify`) or cut   no
//   stallBeforeStatus  nothing at all; the connection stays open (or is dropped after `ms`)   no
//   reset           the connection is reset                               no
//   resetReused     the connection is reset, only when it already carried an earlier request;
//                   a request on a fresh connection passes untouched     no
//   drip            a 200 announcing a JSON body of `bytes` (1 MiB), sent `bytesPerSecond` (2000)
//                   a second until the client goes                       no
//   encodedBomb     a 200 whose body is `megabytes` (1024) of zeros in gzip, declared by `coding`:
//                   "transfer" (Transfer-Encoding: gzip, chunked) or "content" (Content-Encoding)   no
//   lyingLength     the real answer with a Content-Length `by` bytes off its body (less: the rest
//                   follows on the connection; more: the body ends short), then the connection
//                   closed, or held when `hold`                            yes
// `count` limits how many requests the switch spoils; without it, it stays until cleared. `after`
// lets that many requests through untouched first.

import zlib from 'node:zlib';

import { json, text } from './wire.mjs';

const HTML_PAGE = '<!doctype html><html><body><h1>Service unavailable</h1></body></html>';

export class Faults {
  constructor() {
    this.switches = [];
  }

  clear() {
    this.switches = [];
  }

  add(spec) {
    if (typeof spec?.kind !== 'string') throw new Error('a fault needs a kind');
    this.switches.push({ route: spec.route ?? '*', remaining: spec.count ?? Infinity, passing: spec.after ?? 0, spec });
  }

  /**
   * Takes the first live switch for `route` (counting it down), or null. `reused`: the request came
   * on a connection that already carried one.
   */
  take(route, { reused = false } = {}) {
    const applies = (s) => s.spec.kind !== 'resetReused' || reused;
    const found = this.switches.find((s) => s.remaining > 0 && (s.route === route || s.route === '*') && applies(s));
    if (!found) return null;
    if (found.passing > 0) {
      found.passing -= 1;
      return null;
    }
    found.remaining -= 1;
    return found.spec;
  }
}

const bombs = new Map();  // megabytes -> the gzip of that many zeros, made once

/** The gzip of `megabytes` MiB of zeros, made a MiB at a time (never the whole in memory). */
function gzipOfZeros(megabytes) {
  if (!bombs.has(megabytes)) {
    bombs.set(megabytes, new Promise((resolve, reject) => {
      const gzip = zlib.createGzip({ level: 9 });
      const out = [];
      gzip.on('data', (chunk) => out.push(chunk));
      gzip.on('end', () => resolve(Buffer.concat(out)));
      gzip.on('error', reject);
      const zeros = Buffer.alloc(1 << 20);
      let left = megabytes;
      const more = () => {
        while (left > 0) {
          left -= 1;
          if (!gzip.write(zeros)) return void gzip.once('drain', more);
        }
        gzip.end();
      };
      more();
    }));
  }
  return bombs.get(megabytes);
}

/** The body of an `encodedBomb` switch; made once per size, ready before the switch is answered. */
export function encodedBombBody({ megabytes = 1024 }) {
  return gzipOfZeros(megabytes);
}

/** The answer a spoiling fault gives in place of the route's own, or null for the others. */
export function faultAnswer(spec) {
  switch (spec.kind) {
    case 'throttle': {
      const headers = spec.retryAfter === undefined || spec.retryAfter === null ? {} : { 'retry-after': spec.retryAfter };
      return json(429, { error: spec.error ?? 'Too many requests.' }, headers);
    }
    case 'unauthorized':
      return json(401, { error: 'Unknown key.' });
    case 'notFound':
      return json(404, { error: 'Not found.' });
    case 'tooLarge':
      return json(413, { error: 'Too large.' });
    case 'server':
      if (spec.html) return text(spec.status ?? 500, HTML_PAGE);
      return json(spec.status ?? 500, { error: spec.error ?? 'Something broke.', reference: spec.reference ?? 'REF-500' });
    case 'status':
      if (spec.text !== undefined) return text(spec.status, spec.text, spec.contentType, spec.headers ?? {});
      return json(spec.status, spec.body, spec.headers ?? {});
    case 'nonJson':
      return text(200, HTML_PAGE);
    case 'redirect':
      return { status: spec.status ?? 302, body: undefined, headers: { location: spec.location }, contentType: null };
    default:
      return null;
  }
}
