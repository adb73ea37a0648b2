// A SyncClient whose answers a test scripts per operation; every call is recorded.
import type { SyncClient } from '../syncClient';

type Operation = keyof SyncClient;
type Args<K extends Operation> = Parameters<SyncClient[K]>;
type Answer<K extends Operation> = Awaited<ReturnType<SyncClient[K]>>;
type Responder<K extends Operation> = (...args: Args<K>) => Answer<K> | Promise<Answer<K>>;

export interface FakeCall {
  operation: Operation;
  args: unknown[];
}

export interface FakeSyncClient {
  client: SyncClient;
  calls: FakeCall[];
  respond<K extends Operation>(operation: K, responder: Responder<K>): void;
  /** Rejects every later call of `operation` with `error`. */
  fail(operation: Operation, error: unknown): void;
  /** Holds calls of `operation` until the returned function is called; they then answer as scripted. */
  hold(operation: Operation): () => void;
  callsTo<K extends Operation>(operation: K): Args<K>[];
}

const DEFAULTS: { [K in Operation]: Responder<K> } = {
  listDrafts: () => [],
  getDraft: (id) => {
    throw { kind: 'missing', message: `no draft ${id}` };
  },
  createDraft: () => {
    throw { kind: 'server', message: 'not scripted', reference: null };
  },
  push: () => {
    throw { kind: 'server', message: 'not scripted', reference: null };
  },
  getLink: () => null,
  setLink: () => undefined,
  removeLink: () => undefined,
  saveCopy: (path, suggestedName) => ({ path: `/copies/${suggestedName}`, name: suggestedName, beside: false }),
  saveCopyAs: () => null,
  saveDraftAs: () => null,
  sessionCheckIn: () => null,
  sessionLeave: () => undefined,
  pairedFiles: () => ({}),
  linkedPaths: () => [],
};

export function fakeSyncClient(): FakeSyncClient {
  const calls: FakeCall[] = [];
  const responders = new Map<Operation, (...args: unknown[]) => unknown>();
  const gates = new Map<Operation, Promise<void>>();

  const call = (operation: Operation) =>
    async (...args: unknown[]) => {
      calls.push({ operation, args });
      const gate = gates.get(operation);
      if (gate) await gate;
      const responder = responders.get(operation) ?? (DEFAULTS[operation] as (...a: unknown[]) => unknown);
      return responder(...args);
    };

  const client = Object.fromEntries(
    (Object.keys(DEFAULTS) as Operation[]).map((operation) => [operation, call(operation)]),
  ) as unknown as SyncClient;

  return {
    client,
    calls,
    respond(operation, responder) {
      responders.set(operation, responder as (...args: unknown[]) => unknown);
    },
    fail(operation, error) {
      responders.set(operation, () => {
        throw error;
      });
    },
    hold(operation) {
      let release = () => undefined as void;
      gates.set(
        operation,
        new Promise<void>((resolve) => {
          release = () => {
            gates.delete(operation);
            resolve();
          };
        }),
      );
      return () => release();
    },
    callsTo(operation) {
      return calls.filter((entry) => entry.operation === operation).map((entry) => entry.args) as never;
    },
  };
}
