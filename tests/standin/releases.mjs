// The release host: the release manifest at /writer/latest.json and release files under
// /writer/files/, each file read from a path the test gives and sent in paced chunks, so that a
// download lasts long enough to watch its progress. Every request's path and query is kept.
//
// Control: POST /_control/releases/manifest {manifest}  (null: none, answered 404)
//          POST /_control/releases/files {name, path}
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
    this.requests = [];
  }

  setManifest(manifest) {
    this.manifest = manifest ?? null;
  }

  setFile(name, bytes) {
    this.files.set(name, bytes);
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
    const file = url.pathname.startsWith('/writer/files/') ? this.files.get(url.pathname.slice('/writer/files/'.length)) : null;
    if (!file) {
      res.writeHead(404, { 'content-length': 0 });
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': file.length });
    for (let at = 0; at < file.length && !res.destroyed; at += CHUNK_BYTES) {
      res.write(file.subarray(at, at + CHUNK_BYTES));
      await sleep(PAUSE_MS);
    }
    res.end();
  }
}

export const releaseControls = [
  ['POST', /^\/releases\/manifest$/, ({ releases, body }) => (releases.setManifest(body?.manifest), empty(204))],
  [
    'POST',
    /^\/releases\/files$/,
    ({ releases, body }) => (releases.setFile(body.name, readFileSync(body.path)), empty(204)),
  ],
  ['GET', /^\/releases\/log$/, ({ releases }) => json(200, releases.requests)],
];
