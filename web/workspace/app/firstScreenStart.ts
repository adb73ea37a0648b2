// The first screen's part of the page's start, run from the page's entry: keys are held from the
// start, and once the last script and the editor's faces are here the script's first screen is
// drawn, unless the writing screen is already in. Any other answer of the launch (an unsaved copy
// to offer, no script, a notice, an error) draws nothing, and the writing screen starts as ever.
import type { OpenedFile } from '../../document/records';
import { drawFirstScreen, type FirstScreen } from '../../shell/firstScreen';
import { EARLY_WEIGHTS, SCREENPLAY_FAMILY } from '../../shell/earlyFaces';
import { holdKeys, type KeyHold } from '../../shell/heldKeys';
import { localPreferenceStore, warnOncePreferenceStore } from '../../shell/preferences';
import { firstScreenOf, linesToFill, openedAutosave } from './firstScreenLayout';

/** The first screen up, for the writing screen to take over from. */
export interface ShownFirstScreen {
  /** The script's length as the editor holds it: once the editor's text is this long, it holds the script. */
  scriptLength: number;
  screen: FirstScreen;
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
  /** The first screen if it is up; from this call on, none is drawn. */
  take(): ShownFirstScreen | null;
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

export function startFirstScreen(lastScript: Promise<OpenedFile | null>, doc: Document = document): FirstScreenStart {
  const view = doc.defaultView ?? window;
  const keys = holdKeys(view);
  let taken = false;
  let shown: ShownFirstScreen | null = null;

  const drawn = lastScript
    .then(async (opened) => {
      // An empty script shows the editor's placeholder, which is the editor's to draw.
      if (opened === null || opened.contents === '') return;
      await Promise.all([stylesLoaded(doc), facesLoaded(doc)]);
      if (taken) return;
      const rem = Number.parseFloat(view.getComputedStyle(doc.documentElement).fontSize) || 16;
      const frame = firstScreenOf(opened, warnOncePreferenceStore(localPreferenceStore), linesToFill(view.innerHeight, rem));
      const screen = drawFirstScreen(frame, doc, () => keys.count());
      shown = { scriptLength: editorLength(opened.contents), screen, keys };
      await afterPaint(view);
      screen.showAutosave(openedAutosave(opened));
    })
    .catch((error: unknown) => console.error('page: the first screen was not drawn', error))
    .finally(() => {
      if (!shown) keys.release();
    });
  const waited = new Promise<void>((resolve) => view.setTimeout(resolve, FIRST_SCREEN_WAIT_MS));

  const take = () => {
    taken = true;
    if (!shown) keys.release();
    return shown;
  };
  return {
    settled: Promise.race([drawn, waited]),
    take,
    abandon() {
      take()?.screen.remove();
      keys.release();
    },
  };
}
