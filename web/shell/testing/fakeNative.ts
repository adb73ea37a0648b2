// A stand-in for the native half in page tests: it answers the command channel's requests and
// sends events the way the real shell does, so the page code under test runs over the real bridge.
import { vi } from 'vitest';

export interface NativeCall {
  command: string;
  args: unknown;
}

type Responder = (args: unknown) => unknown;

export interface FakeNative {
  readonly calls: NativeCall[];
  /** Answers `command` with what `responder` returns; a throw becomes the command's failure. */
  respond(command: string, responder: Responder): void;
  /** Makes `command` wait until the returned function is called with its answer. */
  hold(command: string): () => void;
  /** Sends a native event to the page. */
  emit(event: string, payload?: unknown): void;
  callsTo(command: string): NativeCall[];
  restore(): void;
}

export function installFakeNative({ desktop = true }: { desktop?: boolean } = {}): FakeNative {
  const calls: NativeCall[] = [];
  const responders = new Map<string, Responder>();
  const held = new Map<string, Promise<void>>();

  const fetchStub = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    const prefix = 'ipc://localhost/';
    if (!url.startsWith(prefix)) throw new TypeError(`unexpected request ${url}`);
    const command = decodeURIComponent(url.slice(prefix.length));
    const body = typeof init?.body === 'string' && init.body.length > 0 ? JSON.parse(init.body) : null;
    calls.push({ command, args: body });
    const gate = held.get(command);
    if (gate) await gate;
    const responder = responders.get(command);
    try {
      const value = responder ? responder(body) : null;
      return new Response(JSON.stringify(value ?? null), { status: 200 });
    } catch (failure) {
      return new Response(JSON.stringify(failure), { status: 400 });
    }
  });

  vi.stubGlobal('fetch', fetchStub);
  if (desktop) window.__QUORVALLEN_DESKTOP__ = true;
  else delete window.__QUORVALLEN_DESKTOP__;

  return {
    calls,
    respond(command, responder) {
      responders.set(command, responder);
    },
    hold(command) {
      let release: () => void = () => undefined;
      held.set(
        command,
        new Promise<void>((resolve) => {
          release = () => {
            held.delete(command);
            resolve();
          };
        }),
      );
      return () => release();
    },
    emit(event, payload = null) {
      const sink = window.__QUORVALLEN_IPC__;
      if (!sink) throw new Error(`nothing listens for native events (sending ${event})`);
      sink.emit(event, payload);
    },
    callsTo(command) {
      return calls.filter((call) => call.command === command);
    },
    restore() {
      vi.unstubAllGlobals();
      delete window.__QUORVALLEN_DESKTOP__;
    },
  };
}

/** Lets queued promise callbacks and the fake channel's answers run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await new Promise<void>((resolve) => setTimeout(resolve, 0));
}
