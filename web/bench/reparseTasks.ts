// The derivation worker's own work after an edit, timed under Node by tests/e2e/bench/reparse.mjs:
// a derivation of the whole script as the worker answers it, with and without the parse reused
// from the derivation before, and the parse alone.
import { createDerivationHandler } from '../screenplay/derivationProtocol';
import { parseFountainDocument } from '../screenplay/parse';
import { ScriptReparser } from '../screenplay/scriptReparser';
import { longScript } from '../screenplay/testing/longScript';

export { longScript };

function timed(work: () => unknown): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

/** A worker's request handler; `reuse` false parses every script whole, as before pieces. */
export function derivation(reuse: boolean): (text: string) => number {
  const reparser = new ScriptReparser(reuse ? undefined : Infinity);
  const handle = createDerivationHandler(() => {}, { reparser });
  let id = 0;
  return (text) => timed(() => handle({ kind: 'derive', id: ++id, text }));
}

/** The parse alone: whole, or through a reparser that keeps the last script's pieces. */
export function parser(reuse: boolean): { parse: (text: string) => number; reused: () => number; clear: () => void } {
  const reparser = new ScriptReparser();
  return {
    parse: (text) => timed(() => (reuse ? reparser.parse(text) : parseFountainDocument(text))),
    reused: () => reparser.reusedPieces,
    clear: () => reparser.clear(),
  };
}
