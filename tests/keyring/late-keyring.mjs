// The keyring daemon's own connection to the session bus, passed through here so that a check can
// make the keyring answer late: once armed, the next request to store the computer's key, and all
// the daemon is sent after it, reach the daemon only when the hold ends, as with a keyring waiting
// on a prompt. The daemon then carries the write out late, in its own order.
import { mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const AUTH_LINE = /^[A-Z_]+( [^\r\n]*)?\r\n/;

/** The byte length of the whole message at the start of `bytes`, or 0 while it is incomplete. */
function messageLength(bytes) {
  if (bytes.length < 16) return 0;
  const little = bytes[0] === 0x6c; // 'l'
  const read = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
  const fields = read(12);
  const total = 16 + fields + ((8 - (fields % 8)) % 8) + read(4);
  return bytes.length >= total ? total : 0;
}

/** Splits what the bus sent into its authentication lines and whole messages; keeps the rest. */
function splitter(onPiece) {
  let pending = Buffer.alloc(0);
  return (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length === 0) return;
      const binary = pending[0] === 0x6c || pending[0] === 0x42; // 'l' or 'B': a message
      const line = binary ? null : AUTH_LINE.exec(pending.toString('latin1', 0, 512));
      const length = binary ? messageLength(pending) : line ? line[0].length : 0;
      if (length === 0) return;
      onPiece(pending.subarray(0, length));
      pending = pending.subarray(length);
    }
  };
}

const isKeyWrite = (message) => message.includes('CreateItem') && message.includes('quorvallen-computer-key');

/**
 * Listens for the daemon on a socket of its own; `connect(address)` answers the address to give
 * the daemon for the bus at `address`. `holdNextKeyWrite(ms)` arms the hold; `held()` says whether
 * a write is being held.
 */
export async function lateKeyring() {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'qw-late-keyring-'));
  const socket = path.join(folder, 'bus');
  let holdMs = 0;
  let holding = false;
  const connections = new Set();
  let busPath = null;

  const server = net.createServer((daemon) => {
    const bus = net.connect({ path: busPath });
    connections.add(daemon).add(bus);
    const queue = [];
    const release = () => {
      holding = false;
      for (const piece of queue.splice(0)) daemon.write(piece);
    };
    bus.on(
      'data',
      splitter((piece) => {
        if (!holding && holdMs > 0 && isKeyWrite(piece)) {
          holding = true;
          setTimeout(release, holdMs);
          holdMs = 0;
        }
        if (holding) queue.push(piece);
        else daemon.write(piece);
      }),
    );
    // The daemon passes no descriptors through here: it is told the bus cannot carry them.
    daemon.on('data', (chunk) => bus.write(Buffer.from(chunk.toString('latin1').replace('NEGOTIATE_UNIX_FD', 'NEGOTIATE_UNIX_FX'), 'latin1')));
    const close = () => {
      daemon.destroy();
      bus.destroy();
    };
    daemon.on('close', close).on('error', close);
    bus.on('close', close).on('error', close);
  });
  await new Promise((resolve) => server.listen(socket, resolve));

  return {
    connect(address) {
      const found = /unix:(path|abstract)=([^,]+)/.exec(address);
      if (!found) throw new Error(`a bus address this check cannot reach: ${address}`);
      busPath = found[1] === 'abstract' ? `\0${found[2]}` : found[2];
      return `unix:path=${socket}`;
    },
    holdNextKeyWrite(ms) {
      holdMs = ms;
    },
    held: () => holding,
    async stop() {
      for (const connection of connections) connection.destroy();
      server.close();
      await rm(folder, { recursive: true, force: true });
    },
  };
}
