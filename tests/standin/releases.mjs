// The release host: the release manifest at /writer/latest.json and release files under
// /writer/files/, each file read from a path the test gives and sent in paced chunks, so that a
// download lasts long enough to watch its progress. Every request's path and query is kept.
//
// Control: POST /_control/releases/manifest {manifest}  (null: none, answered 404)
//          POST /_control/releases/files {name, path, bytesPerSecond?}  (a rate: the file drips at it)
//          GET  /_control/releases/log                   ["/writer/latest.json?version=…", …]

import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { empty, json } from './wire.mjs';

export const RELEASES_PREFIX = '/writer/';
const CHUNK_BYTES = 256 * 1024;
const PAUSE_MS = 10;

export class Releases {
  constructor() {
    this.reset();
  }

  reset() {
    this.manifest = null;
    this.files = new Map();
    this.rates = new Map();  // name -> bytes a second, for a file that drips
    this.requests = [];
  }

  setManifest(manifest) {
    this.manifest = manifest ?? null;
  }

  setFile(name, bytes, bytesPerSecond = null) {
    this.files.set(name, bytes);
    if (bytesPerSecond) this.rates.set(name, bytesPerSecond);
    else this.rates.delete(name);
  }

  /** Answers one request under /writer/. */
  async serve(req, res, url) {
    this.requests.push(url.pathname + url.search);
    if (url.pathname === '/writer/latest.json' && this.manifest) {
      const body = Buffer.from(JSON.stringify(this.manifest));
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': body.length });
      res.end(body);
      return;
    }
    const name = url.pathname.startsWith('/writer/files/') ? url.pathname.slice('/writer/files/'.length) : null;
    const file = name === null ? null : this.files.get(name);
    if (!file) {
      res.writeHead(404, { 'content-length': 0 });
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': file.length });
    const rate = this.rates.get(name);
    const chunk = rate ? Math.max(1, Math.round(rate / 10)) : CHUNK_BYTES;
    const pause = rate ? 100 : PAUSE_MS;
    for (let at = 0; at < file.length && !res.destroyed; at += chunk) {
      res.write(file.subarray(at, at + chunk));
      await sleep(pause);
    }
    res.end();
  }
}

export const releaseControls = [
  ['POST', /^\/releases\/manifest$/, ({ releases, body }) => (releases.setManifest(body?.manifest), empty(204))],
  [
    'POST',
    /^\/releases\/files$/,
    ({ releases, body }) => (releases.setFile(body.name, readFileSync(body.path), body.bytesPerSecond), empty(204)),
  ],
  ['GET', /^\/releases\/log$/, ({ releases }) => json(200, releases.requests)],
];
