#!/usr/bin/env node
// A local stand-in of the online service for tests: the service API under /api/v1, the link
// page at /link, the release host under /writer/, and a control API under /_control. Loopback only.
//
// As a program: node tests/standin/server.mjs [--port N] [--tls] [--exit-with-stdin]
//   prints one line of JSON, {"url": "http://127.0.0.1:PORT"}, once it listens, and runs until it
//   is sent SIGTERM (or, with --exit-with-stdin, until its standard input closes, so a test that
//   dies never leaves it behind). --tls serves HTTPS with a fresh self-signed certificate (for
//   checking that such a peer is refused).
// As a module: const standin = await startStandin(); ... await standin.close();

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { accountRoutes } from './account.mjs';
import { control } from './control.mjs';
import { draftRoutes } from './drafts.mjs';
import { Faults, encodedBombBody, faultAnswer } from './faults.mjs';
import { RELEASES_PREFIX, Releases } from './releases.mjs';
import { sessionRoutes } from './sessions.mjs';
import { State } from './state.mjs';
import { bearerKey, json, readBody, send, text } from './wire.mjs';

/**
 * Writes on `socket` until the client goes: a 200 status, then header lines without end, or a
 * chunked body without end. Paced by the socket, so only what the client reads is made.
 */
function streamForever(socket, headers) {
  const line = headers ? `X-Pad: ${'h'.repeat(1000)}\r\n` : `${(64 * 1024).toString(16)}\r\n${'b'.repeat(64 * 1024)}\r\n`;
  socket.write(headers ? 'HTTP/1.1 200 OK\r\n' : 'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n');
  const more = () => {
    while (!socket.destroyed && socket.writable) {
      if (!socket.write(line)) return void socket.once('drain', more);
    }
  };
  socket.on('error', () => {});
  more();
}


const API = '/api/v1';
const routes = [...accountRoutes, ...draftRoutes, ...sessionRoutes];

function findRoute(method, apiPath) {
  for (const route of routes) {
    if (route.method !== method) continue;
    const match = route.pattern.exec(apiPath);
    if (match) return { route, params: match.slice(1) };
  }
  return null;
}

function parseJson(textBody) {
  if (textBody === '') return undefined;
  try {
    return JSON.parse(textBody);
  } catch {
    return undefined;
  }
}

/**
 * A 200 answer whose body ends early: `text` (JSON) framed by `framing` ("length": a
 * Content-Length for all of it; "chunked": one chunk announced whole; "close": no length, the
 * connection's end ends it), of which only the first `keep` bytes are sent. Then the connection
 * ends: with TLS's own closing word when `notify` (a clean close), else cut under it (a network
 * failure, or someone cutting the answer short).
 */
function cutMidBody(socket, { text = '{"user":{"id":"user-1"}}', keep = 4, framing = 'length', notify = false }) {
  const body = Buffer.from(text, 'utf8');
  const head = ['HTTP/1.1 200 OK', 'Content-Type: application/json', 'Connection: close'];
  if (framing === 'length') head.push(`Content-Length: ${body.length}`);
  if (framing === 'chunked') head.push('Transfer-Encoding: chunked');
  const start = framing === 'chunked' ? `${body.length.toString(16)}\r\n` : '';
  socket.write(`${head.join('\r\n')}\r\n\r\n${start}`);
  socket.write(body.subarray(0, keep), () => {
    if (notify) socket.end();
    else socket.destroy();
  });
}

/** A 200 announcing `bytes` of JSON, written `bytesPerSecond` a second until the client goes. */
function drip(socket, { bytes = 1 << 20, bytesPerSecond = 2000 }) {
  socket.write(`HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ${bytes}\r\n\r\n[`);
  let sent = 1;
  const piece = Math.max(1, Math.round(bytesPerSecond / 10));
  const timer = setInterval(() => {
    if (socket.destroyed || sent >= bytes) return void clearInterval(timer);
    const n = Math.min(piece, bytes - sent);
    socket.write(' '.repeat(n));
    sent += n;
  }, 100);
  socket.on('error', () => {});
  socket.on('close', () => clearInterval(timer));
}

/** A 200 whose small body expands to `megabytes` MiB of zeros once decoded, as `coding` declares. */
async function encodedBomb(socket, spec) {
  const body = await encodedBombBody(spec);
  const { coding = 'transfer' } = spec;
  socket.on('error', () => {});
  if (coding === 'transfer') {
    socket.write('HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: gzip, chunked\r\nConnection: close\r\n\r\n');
    socket.write(`${body.length.toString(16)}\r\n`);
    socket.write(body);
    socket.end('\r\n0\r\n\r\n');
  } else {
    socket.write(`HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n`);
    socket.end(body);
  }
}

/** `answer` written by hand with a Content-Length `by` bytes off its body; then closed, or held. */
function lyingLength(socket, answer, minClient, { by = -4, hold = false }, held) {
  const body = Buffer.from(answer.body ?? '', 'utf8');
  const head = [`HTTP/1.1 ${answer.status} Lying`, `Content-Length: ${Math.max(0, body.length + by)}`];
  if (answer.contentType) head.push(`Content-Type: ${answer.contentType}`);
  if (minClient !== null && minClient !== undefined) head.push(`x-quorvallen-min-client: ${minClient}`);
  socket.on('error', () => {});
  socket.write(`${head.join('\r\n')}\r\n\r\n`);
  socket.write(body);
  if (hold) held.add(socket);
  else socket.end();
}

function selfSignedCertificate() {
  const dir = mkdtempSync(path.join(tmpdir(), 'standin-tls-'));
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key, '-out', cert,
      '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
    { stdio: 'ignore' },
  );
  const pair = { key: readFileSync(key), cert: readFileSync(cert) };
  rmSync(dir, { recursive: true, force: true });
  return pair;
}

/**
 * `tls`: true for a fresh self-signed certificate, or { key, cert } (PEM) to serve a given one
 * (a test's own authority, an expired certificate, one for another name).
 */
export async function startStandin({ port = 0, tls = false } = {}) {
  const state = new State();
  const faults = new Faults();
  const releases = new Releases();
  const held = new Set();
  const sockets = new Set();
  const requestsOn = new WeakMap();  // socket -> requests it has carried
  const connectionIds = new WeakMap();  // socket -> its number, in the order connections came
  let connectionsSeen = 0;
  const scheme = tls ? 'https' : 'http';

  const release = () => {
    for (const socket of held) socket.destroy();
    held.clear();
  };
  const reset = () => {
    state.reset();
    faults.clear();
    releases.reset();
    release();
  };

  async function handle(req, res) {
    const carried = (requestsOn.get(req.socket) ?? 0) + 1;
    requestsOn.set(req.socket, carried);
    if (!connectionIds.has(req.socket)) connectionIds.set(req.socket, ++connectionsSeen);
    const url = new URL(req.url, `${scheme}://${req.headers.host ?? '127.0.0.1'}`);
    const base = `${scheme}://${req.headers.host}`;
    const bodyText = await readBody(req);
    const body = parseJson(bodyText);

    if (url.pathname.startsWith('/_control/')) {
      const answer = await control(req.method, url.pathname.slice('/_control'.length), { state, faults, releases, release, reset, body, query: url.searchParams });
      send(res, answer ?? json(404, { error: 'No such control.' }), { minClient: null, held });
      return;
    }

    if (url.pathname.startsWith(RELEASES_PREFIX)) {
      await releases.serve(req, res, url);
      return;
    }

    const route = url.pathname.startsWith(`${API}/`) ? findRoute(req.method, url.pathname.slice(API.length)) : null;
    state.log.push({
      method: req.method,
      path: url.pathname + url.search,
      route: route?.route.name ?? null,
      headers: { ...req.headers },
      body: bodyText,
      connection: connectionIds.get(req.socket),
      connectionRequests: carried,
    });

    if (!url.pathname.startsWith(`${API}/`)) {
      if (url.pathname === '/link') {
        send(res, text(200, `<!doctype html><title>Link</title><p>Code ${url.searchParams.get('code') ?? ''}</p>`), { minClient: null, held });
      } else {
        send(res, json(404, { error: 'Not found.' }), { minClient: null, held });
      }
      return;
    }

    const fault = faults.take(route?.route.name ?? url.pathname, { reused: carried > 1 });
    if (fault?.kind === 'reset' || fault?.kind === 'resetReused') {
      req.socket.resetAndDestroy();
      return;
    }
    if (fault?.kind === 'endlessHeaders' || fault?.kind === 'endlessBody') {
      held.add(req.socket);
      streamForever(req.socket, fault.kind === 'endlessHeaders');
      return;
    }
    if (fault?.kind === 'cutMidBody') {
      cutMidBody(req.socket, fault);
      return;
    }
    if (fault?.kind === 'drip') {
      held.add(req.socket);
      drip(req.socket, fault);
      return;
    }
    if (fault?.kind === 'encodedBomb') {
      await encodedBomb(req.socket, fault);
      return;
    }
    if (fault?.kind === 'stallBeforeStatus') {
      held.add(req.socket);
      if (fault.ms !== undefined) setTimeout(() => req.socket.destroy(), fault.ms);
      return;
    }
    if (fault?.kind === 'delay') await new Promise((resolve) => setTimeout(resolve, fault.ms ?? 1000));
    const minClient = fault?.kind === 'minClient' ? fault.value ?? null : state.minClient;
    const withHeader = fault?.kind === 'nonJson' && fault.minClient === false ? null : minClient;
    const spoiled = fault ? faultAnswer(fault) : null;
    if (spoiled) {
      send(res, spoiled, { minClient: withHeader, held });
      return;
    }
    const answer = route
      ? route.route.handle(state, { body, key: bearerKey(req), params: route.params, base })
      : json(404, { error: 'Not found.' });
    if (route) state.churnAfter(route.route.name, route.params[0], answer.status);
    if (fault?.kind === 'lyingLength') {
      lyingLength(req.socket, answer, minClient, fault, held);
      return;
    }
    send(res, answer, { minClient, stallMidBody: fault?.kind === 'stallMidBody', held });
  }

  const listener = (req, res) => {
    handle(req, res).catch((error) => {
      if (!res.headersSent) send(res, json(500, { error: String(error), reference: 'STANDIN' }), { minClient: state.minClient, held });
    });
  };
  const identity = tls === true ? selfSignedCertificate() : tls;
  const server = tls ? https.createServer(identity, listener) : http.createServer(listener);
  server.keepAliveTimeout = 30_000;
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const actualPort = server.address().port;

  return {
    url: `${scheme}://127.0.0.1:${actualPort}`,
    port: actualPort,
    state,
    faults,
    releases,
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

const isMain = process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf('--port');
  const given = (flag) => (args.indexOf(flag) >= 0 ? args[args.indexOf(flag) + 1] : undefined);
  const files = given('--tls-cert') && { cert: readFileSync(given('--tls-cert')), key: readFileSync(given('--tls-key')) };
  const standin = await startStandin({ port: portAt >= 0 ? Number(args[portAt + 1]) : 0, tls: files || args.includes('--tls') });
  process.stdout.write(`${JSON.stringify({ url: standin.url })}\n`);
  const stop = () => standin.close().finally(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (args.includes('--exit-with-stdin')) {
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  }
}
