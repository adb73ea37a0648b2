// The page's side of the command channel to the native half.
//
// Requests: POST ipc://localhost/<percent-encoded command name>. Own commands ("save_file") and
// general services ("plugin:window|set_title") travel the same way. A JSON object body carries the
// arguments; raw calls send bytes plus headers. A 2xx answer's body is the JSON result; any other
// status carries the failure as a JSON value (a string or an object), which the call rejects with.
//
// A long answer (a whole script) is read in steps, so that it never holds the page for long.
//
// Only the bridge's requests carry the page's secret: the desktop start script hands it, inside a
// sender, to the first script that asks (this module, as the page starts). The page's fetch does
// not carry it, since a frame of the page's origin can call that.
//
// Events: the native half calls window.__QUORVALLEN_IPC__.emit(event, payload).

import { LONG_STRING, parseLongAnswer } from './longAnswer';

const IPC_BASE = 'ipc://localhost/';

type EventHandler = (payload: unknown) => void;

/** The desktop start script's sender: a command name, its body and headers, to the channel. */
type ChannelSend = (command: string, body: string | Uint8Array, headers: Record<string, string>) => Promise<Response>;

interface IpcGlobal {
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    __QUORVALLEN_DESKTOP__?: boolean;
    __QUORVALLEN_IPC__?: IpcGlobal;
    /** Answers the sender once; the property is gone after. */
    readonly __QUORVALLEN_CHANNEL__?: ChannelSend;
  }
}

function takeChannel(): ChannelSend | null {
  if (typeof window === 'undefined') return null;
  const taken: unknown = window.__QUORVALLEN_CHANNEL__;
  return typeof taken === 'function' ? (taken as ChannelSend) : null;
}

const channel = takeChannel();

// Outside the desktop shell (page tests, a browser stand-in) the page's fetch is asked at call time.
function send(command: string, body: string | Uint8Array, headers: Record<string, string>): Promise<Response> {
  if (channel) return channel(command, body, headers);
  return fetch(commandUrl(command), { method: 'POST', headers, body: body as BodyInit });
}

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__QUORVALLEN_DESKTOP__ === true;
}

function commandUrl(command: string): string {
  return IPC_BASE + encodeURIComponent(command);
}

async function readAnswer<T>(response: Response): Promise<T> {
  const bytes = new Uint8Array(await response.arrayBuffer());
  let value: unknown = null;
  if (bytes.length > 0) {
    try {
      value = bytes.length > LONG_STRING ? await parseLongAnswer(bytes) : JSON.parse(new TextDecoder().decode(bytes));
    } catch {
      value = new TextDecoder().decode(bytes);
    }
  }
  if (!response.ok) throw value;
  return value as T;
}

export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await send(command, JSON.stringify(args), { 'Content-Type': 'application/json' });
  return readAnswer<T>(response);
}

export async function invokeRaw<T>(
  command: string,
  body: Uint8Array,
  headers: Record<string, string>,
): Promise<T> {
  const response = await send(command, body, { 'Content-Type': 'application/octet-stream', ...headers });
  return readAnswer<T>(response);
}

const handlers = new Map<string, Set<EventHandler>>();

function installEventSink(): void {
  if (typeof window === 'undefined' || window.__QUORVALLEN_IPC__) return;
  window.__QUORVALLEN_IPC__ = {
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) {
        try {
          handler(payload);
        } catch (error) {
          console.error(`desktop: event handler for ${event} failed`, error);
        }
      }
    },
  };
}

/** Listens for a native event; resolves to the function that stops listening. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  installEventSink();
  const wrapped: EventHandler = (payload) => handler(payload as T);
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(wrapped);
  try {
    await invoke('plugin:event|listen', { event });
  } catch (error) {
    set.delete(wrapped);
    throw error;
  }
  return () => {
    set?.delete(wrapped);
    if (set?.size === 0) {
      handlers.delete(event);
      invoke('plugin:event|unlisten', { event }).catch(() => undefined);
    }
  };
}
