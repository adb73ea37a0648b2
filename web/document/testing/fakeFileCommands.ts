// A scripted file service for tests: every call is recorded; each operation answers from a
// replaceable responder, or, once deferred, waits until the test settles that call by hand.
import type { FileCommands } from '../fileCommands';
import type { SaveResult } from '../records';
import type { RecoveryCopy } from '../recoveryCopy';
import { contentString, type TextContent } from '../../screenplay/textSource';

export type FileOperation = keyof FileCommands;
type Args<K extends FileOperation> = Parameters<FileCommands[K]>;
type Answer<K extends FileOperation> = Awaited<ReturnType<FileCommands[K]>>;

export interface FileCall<K extends FileOperation = FileOperation> {
  operation: K;
  args: Args<K>;
}

export interface WaitingCall<K extends FileOperation> {
  args: Args<K>;
  resolve(answer: Answer<K>): void;
  reject(failure: unknown): void;
}

type Responders = { [K in FileOperation]: (...args: Args<K>) => Answer<K> | Promise<Answer<K>> };

export interface FakeFileCommands {
  readonly commands: FileCommands;
  readonly calls: FileCall[];
  callsTo<K extends FileOperation>(operation: K): Args<K>[];
  respond<K extends FileOperation>(operation: K, responder: Responders[K]): void;
  /** From now on calls of `operation` wait in line until the test settles them. */
  defer(operation: FileOperation): void;
  /** The oldest waiting call of `operation`, taken out of the line. */
  next<K extends FileOperation>(operation: K): WaitingCall<K>;
  waitingCount(operation: FileOperation): number;
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** Saves answer `saved` with a file time one millisecond later each time. */
function defaultResponders(): Responders {
  let clock = 1_000;
  return {
    openWithDialog: () => null,
    openRecent: (path) => ({ path, name: baseName(path), contents: '', modifiedMs: clock }),
    save: (path): SaveResult => ({ kind: 'saved', path, name: baseName(path), modifiedMs: (clock += 1) }),
    saveAs: () => null,
    recent: () => [],
    fileModified: () => null,
    writeRecovery: () => undefined,
    readRecovery: () => null,
    clearRecovery: () => undefined,
    reopenLast: () => ({ kind: 'none' }),
    setLastScript: () => undefined,
    saveExport: () => null,
    confirmDiscard: () => false,
    confirmOverwriteChanged: () => false,
    confirmRecover: () => false,
  };
}

/** The texts a call carries, recorded as strings, as the native side receives them. */
function asStrings<K extends FileOperation>(operation: K, args: Args<K>): Args<K> {
  const copy = [...args] as unknown[];
  if (operation === 'save') copy[1] = contentString(copy[1] as TextContent);
  if (operation === 'saveAs') copy[0] = contentString(copy[0] as TextContent);
  if (operation === 'writeRecovery') {
    const recovery = copy[0] as RecoveryCopy;
    copy[0] = { ...recovery, contents: contentString(recovery.contents) };
  }
  return copy as Args<K>;
}

export function createFakeFileCommands(): FakeFileCommands {
  const calls: FileCall[] = [];
  const responders = defaultResponders();
  const deferred = new Set<FileOperation>();
  const waiting = new Map<FileOperation, WaitingCall<FileOperation>[]>();

  function call<K extends FileOperation>(operation: K, given: Args<K>): Promise<Answer<K>> {
    const args = asStrings(operation, given);
    calls.push({ operation, args } as FileCall);
    if (deferred.has(operation)) {
      return new Promise<Answer<K>>((resolve, reject) => {
        const line = waiting.get(operation) ?? [];
        line.push({ args, resolve, reject } as unknown as WaitingCall<FileOperation>);
        waiting.set(operation, line);
      });
    }
    try {
      const responder = responders[operation] as (...a: Args<K>) => Answer<K> | Promise<Answer<K>>;
      return Promise.resolve(responder(...args));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  const operations = Object.keys(responders) as FileOperation[];
  const commands = Object.fromEntries(
    operations.map((operation) => [operation, (...args: unknown[]) => call(operation, args as never)]),
  ) as unknown as FileCommands;

  return {
    commands,
    calls,
    callsTo<K extends FileOperation>(operation: K) {
      return calls.filter((entry) => entry.operation === operation).map((entry) => entry.args as Args<K>);
    },
    respond(operation, responder) {
      (responders as Record<FileOperation, unknown>)[operation] = responder;
    },
    defer(operation) {
      deferred.add(operation);
    },
    next<K extends FileOperation>(operation: K) {
      const line = waiting.get(operation);
      const first = line?.shift();
      if (!first) throw new Error(`no call of ${operation} is waiting`);
      return first as unknown as WaitingCall<K>;
    },
    waitingCount(operation) {
      return waiting.get(operation)?.length ?? 0;
    },
  };
}
