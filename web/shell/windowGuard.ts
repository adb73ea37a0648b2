// Ties the open script to the window: title, close and quit guards, file shortcuts.
import { useEffect, useRef } from 'react';
import { isDesktopShell } from './bridge';
import { handedOver } from './handOver';
import { onQuitRequested, onWindowCloseRequested, quitProgram, setWindowTitle } from './windowService';
import { useLatest } from './useLatest';

const UNSAVED_MARK = '\u2022 ';
const TITLE_SUFFIX = ' \u2014 Quorvallen Writer';

export function windowTitle(name: string, dirty: boolean): string {
  return (dirty ? UNSAVED_MARK : '') + name + TITLE_SUFFIX;
}

export interface WindowGuardOptions {
  /** The script's display name. */
  title: string;
  isDirty: boolean;
  /** Resolves true when the unsaved text may be let go. */
  confirmClose: () => Promise<boolean>;
  onNew: () => unknown;
  onOpen: () => unknown;
  onSave: () => unknown;
  onSaveAs: () => unknown;
}

export type ShortcutAction = 'onNew' | 'onOpen' | 'onSave' | 'onSaveAs';

export type ShortcutKeyPress = Pick<
  KeyboardEvent,
  'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'defaultPrevented'
>;

/** The file action a key press asks for, or null when it is no shortcut of ours. */
export function shortcutAction(press: ShortcutKeyPress): ShortcutAction | null {
  // A press a focused control already handled (the editor's own save key) must not run twice.
  if (press.defaultPrevented) return null;
  if (!press.ctrlKey && !press.metaKey) return null;
  // Lower case so that Caps Lock doesn't turn Ctrl+S into Save As.
  switch (press.key.toLowerCase()) {
    case 'n':
      return press.shiftKey ? null : 'onNew';
    case 'o':
      return press.shiftKey ? null : 'onOpen';
    case 's':
      return press.shiftKey ? 'onSaveAs' : 'onSave';
    default:
      return null;
  }
}

export const QUIT_LISTEN_FAILED = 'desktop: could not listen for quit requests';

/**
 * Keeps the window's title in step with the script and keeps the window and the program from
 * going away with unsaved text the writer hasn't let go. Listeners are installed once and always
 * read the latest options.
 */
export function useWindowGuard(options: WindowGuardOptions): void {
  const latest = useLatest(options);

  const { title, isDirty } = options;
  useEffect(() => {
    const text = windowTitle(title, isDirty);
    document.title = text;
    if (isDesktopShell()) setWindowTitle(text).catch(() => undefined);
  }, [title, isDirty]);

  useEffect(() => {
    if (!isDesktopShell()) {
      const onBeforeUnload = (event: BeforeUnloadEvent) => {
        if (!latest.current.isDirty) return;
        event.preventDefault();
        // Older engines ask only when a return value is set.
        event.returnValue = '';
      };
      window.addEventListener('beforeunload', onBeforeUnload);
      return () => window.removeEventListener('beforeunload', onBeforeUnload);
    }
    // A close without unsaved text goes through untouched; otherwise only the writer's yes lets it.
    // A failing confirmClose rejects before the window could be destroyed, so the window stays.
    return keepUntilRemoved(
      onWindowCloseRequested(async (request) => {
        // Keys typed on the first screen count once the editor has them; the last render may not know yet.
        const typedIn = await handedOver();
        const current = latest.current;
        if (!current.isDirty && !typedIn) return;
        if (!(await current.confirmClose())) request.preventDefault();
      }),
    );
  }, []);

  const quitting = useRef(false);
  useEffect(() => {
    if (!isDesktopShell()) return undefined;
    const handleQuit = async () => {
      if (quitting.current) return;
      quitting.current = true;
      try {
        const typedIn = await handedOver();
        const current = latest.current;
        if ((!current.isDirty && !typedIn) || (await current.confirmClose())) await quitProgram();
      } finally {
        quitting.current = false;
      }
    };
    return keepUntilRemoved(
      onQuitRequested(() => {
        void handleQuit();
      }),
      (error) => console.error(QUIT_LISTEN_FAILED, error),
    );
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutAction(event);
      if (action === null) return;
      event.preventDefault();
      void latest.current[action]();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}

/**
 * Holds an asynchronous registration for an effect: the answer's remover runs at cleanup, or at
 * once if the effect was cleaned up before the answer came. Without `onFailure` a failed
 * registration is left unhandled on purpose, so that it is reported like any other.
 */
function keepUntilRemoved(
  registration: Promise<() => void>,
  onFailure?: (error: unknown) => void,
): () => void {
  let active = true;
  let remove: (() => void) | null = null;
  const kept = registration.then((unlisten) => {
    if (active) remove = unlisten;
    else unlisten();
  });
  if (onFailure) kept.catch(onFailure);
  return () => {
    active = false;
    remove?.();
    remove = null;
  };
}
