// The first screen's part of the page's start, run from the page's entry: keys are held from the
// start, and once the last script and the editor's faces are here the script's first screen is
// drawn, unless the writing screen is already in. Keys stay held until the editor holds the script,
// first screen or not: on a busy machine the writing screen can come before the first screen is
// drawn, and keys typed meanwhile must not be lost. Any other answer of the launch (an unsaved copy
// to offer, no script, a notice, an error) draws nothing and lets the keys go, and the writing
// screen starts as ever.
import type { OpenedFile } from '../../document/records';
import { drawFirstScreen, type FirstScreen } from '../../shell/firstScreen';
import { EARLY_WEIGHTS, SCREENPLAY_FAMILY } from '../../shell/earlyFaces';
import { holdKeys, type KeyHold } from '../../shell/heldKeys';
import { localPreferenceStore, warnOncePreferenceStore } from '../../shell/preferences';
import { firstScreenOf, linesToFill, openedAutosave } from './firstScreenLayout';

/**
 * What the page's start knows of the script the editor is to hold: still asked, none (the launch
 * does something else), or the script's length as the editor holds it (once the editor's text is
 * this long, it holds the script).
 */
export type AwaitedScript = 'asked' | 'none' | { length: number };

/** The start's held keys and first screen, for the writing screen to take over from. */
export interface HeldStart {
  script(): AwaitedScript;
  /** The first screen, when it was drawn before the writing screen came; null otherwise. */
  screen: FirstScreen | null;
  keys: KeyHold;
}

export interface FirstScreenStart {
  /**
   * Settles once the first screen has been painted, or it is known there is none, or at the latest
   * `FIRST_SCREEN_WAIT_MS` after the start. The writing screen's chunk is run only then: running
   * it holds the page's main thread for a good while, and the answer and the faces the first screen
   * waits for would wait behind it.
   */
  settled: Promise<void>;
  /**
   * The keys held and the first screen if it is up, while the last script is coming; null when
   * it is known none is (the keys are let go then). From this call on, no first screen is drawn.
   */
  take(): HeldStart | null;
  /** The page did not start: the first screen goes, so the page's message shows, and keys pass again. */
  abandon(): void;
}

/** How long the writing screen waits at most for the first screen to be painted. */
export const FIRST_SCREEN_WAIT_MS = 1_500;

/** After the next frame has been painted. */
function afterPaint(view: Window): Promise<void> {
  return new Promise((resolve) => view.requestAnimationFrame(() => view.setTimeout(resolve, 0)));
}

/** The length of `text` with each "\r\n" taken as one line break, as the editor counts it. */
export function editorLength(text: string): number {
  let pairs = 0;
  for (let at = text.indexOf('\r\n'); at !== -1; at = text.indexOf('\r\n', at + 2)) pairs++;
  return text.length - pairs;
}

/** Whether every style sheet the page links has loaded (the first screen wears them). */
function stylesLoaded(doc: Document): Promise<unknown> {
  const pending = Array.from(doc.querySelectorAll<HTMLLinkElement>('link[rel=stylesheet]')).filter((link) => !link.sheet);
  return Promise.all(
    pending.map((link) => new Promise((resolve) => {
      link.addEventListener('load', resolve, { once: true });
      link.addEventListener('error', resolve, { once: true });
    })),
  );
}

/** The editor's faces, loaded (or failed: the text is then drawn in the fallback, as the editor would). */
function facesLoaded(doc: Document): Promise<unknown> {
  const fonts = doc.fonts;
  if (!fonts) return Promise.resolve();
  return Promise.all(EARLY_WEIGHTS.map((weight) => fonts.load(`${weight} 16px ${SCREENPLAY_FAMILY}`).catch(() => undefined)));
}

/** Whether a key is aimed where held keys go: at no element in particular, or at the editor. */
function aimedAtText(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  const doc = target.ownerDocument;
  return target === doc.body || target === doc.documentElement || target.closest('.cm-editor') !== null;
}

export function startFirstScreen(lastScript: Promise<OpenedFile | null>, doc: Document = document): FirstScreenStart {
  const view = doc.defaultView ?? window;
  // Keys aimed elsewhere (a menu or a button of the writing screen shown before the script) pass.
  const keys = holdKeys(view, aimedAtText);
  let taken = false;
  let screen: FirstScreen | null = null;
  let script: AwaitedScript = 'asked';
  const noScript = () => {
    script = 'none';
    keys.release();
  };

  const drawn = lastScript
    .then(async (opened) => {
      // An empty script shows the editor's placeholder, which is the editor's to draw; whether the
      // editor holds it or has yet to take it cannot be told from its length.
      if (opened === null || opened.contents === '') {
        noScript();
        return;
      }
      script = { length: editorLength(opened.contents) };
      await Promise.all([stylesLoaded(doc), facesLoaded(doc)]);
      if (taken) return;
      const rem = Number.parseFloat(view.getComputedStyle(doc.documentElement).fontSize) || 16;
      const frame = firstScreenOf(opened, warnOncePreferenceStore(localPreferenceStore), linesToFill(view.innerHeight, rem));
      const drawnScreen = drawFirstScreen(frame, doc, () => keys.count());
      screen = drawnScreen;
      await afterPaint(view);
      drawnScreen.showAutosave(openedAutosave(opened));
    })
    .catch((error: unknown) => {
      console.error('page: the first screen was not drawn', error);
      // Keys are held for a script known to be coming, first screen or not.
      if (script === 'asked') noScript();
    });
  const waited = new Promise<void>((resolve) => view.setTimeout(resolve, FIRST_SCREEN_WAIT_MS));

  const take = (): HeldStart | null => {
    taken = true;
    if (script === 'none') return null;
    return { script: () => script, screen, keys };
  };
  return {
    settled: Promise.race([drawn, waited]),
    take,
    abandon() {
      take()?.screen?.remove();
      keys.release();
    },
  };
}
