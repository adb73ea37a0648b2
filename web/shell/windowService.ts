// The desktop window's services as the page sees them, over the command channel.
import { invoke, listen } from './bridge';

/** Sent by the native menu's Quit item. */
export const QUIT_REQUESTED_EVENT = 'quit-requested';
/** Sent when the window's close button (or the system) asks to close the window. */
export const CLOSE_REQUESTED_EVENT = 'window-close-requested';

export interface CloseRequest {
  /** Keeps the window open. */
  preventDefault(): void;
}

export type CloseRequestHandler = (request: CloseRequest) => void | Promise<void>;

export async function setWindowTitle(title: string): Promise<void> {
  await invoke('plugin:window|set_title', { title });
}

/**
 * Runs `handler` on every close request of the window; once it has finished, the window is
 * destroyed unless the handler prevented it. A handler that fails leaves the window open (the
 * failure surfaces as an unhandled rejection). Resolves to the function that removes the handler.
 */
export function onWindowCloseRequested(handler: CloseRequestHandler): Promise<() => void> {
  return listen(CLOSE_REQUESTED_EVENT, () => {
    void runCloseRequest(handler);
  });
}

async function runCloseRequest(handler: CloseRequestHandler): Promise<void> {
  let prevented = false;
  await handler({
    preventDefault() {
      prevented = true;
    },
  });
  if (!prevented) await invoke('plugin:window|destroy');
}

export function onQuitRequested(handler: () => void): Promise<() => void> {
  return listen(QUIT_REQUESTED_EVENT, () => handler());
}

/** Ends the program. */
export async function quitProgram(): Promise<void> {
  await invoke('quit');
}
