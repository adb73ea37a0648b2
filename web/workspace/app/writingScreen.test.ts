// The hand-over from the first screen to the editor when the script comes late: on a busy machine
// the editor can take longer than the first screen waits, or come before the first screen is
// drawn, and keys typed meanwhile must still end up in the script, not be let go on the way. A
// press held down on the first screen is let finish there.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorView } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { holdKeys, type KeyHold } from '../../shell/heldKeys';
import type { FirstScreen } from '../../shell/firstScreen';
import type { HeldPress } from '../../shell/heldPresses';
import { deferred } from '../../shell/testing/deferred';
import type { OpenedFile } from '../../document/records';
import { startFirstScreen, type HeldStart } from './firstScreenStart';
import { HAND_OVER_LIMIT_MS, KEYS_HELD_LIMIT_MS, handOverWhenReady } from './writingScreen';

const SCRIPT = 'INT. HOUSE - DAY\n\nRain on the windows.\n';

// The hand-over's own frames and clock, run by hand.
let frames: (() => void)[] = [];
let clock = 0;
const nextFrame = (check: () => void) => void frames.push(check);
beforeEach(() => {
  frames = [];
  clock = 0;
});
const views: EditorView[] = [];
const holds: KeyHold[] = [];
afterEach(() => {
  for (const view of views.splice(0)) view.destroy();
  for (const hold of holds.splice(0)) hold.release();
  document.body.replaceChildren();
});

/** Runs the hand-over's frames asked for so far, `ms` later. */
function frameAfter(ms: number) {
  clock += ms;
  const due = frames;
  frames = [];
  for (const check of due) check();
}

/** The writing screen's element with an editor holding `text`, or with no editor yet. */
function writingScreen(): { element: HTMLElement; showEditor(text: string): EditorView } {
  const element = document.createElement('div');
  const layer = document.createElement('div');
  layer.className = 'writer-pane__editor-layer';
  element.append(layer);
  document.body.append(element);
  return {
    element,
    showEditor(text) {
      layer.replaceChildren();
      const view = new EditorView({ state: EditorState.create({ doc: text }), parent: layer });
      views.push(view);
      return view;
    },
  };
}

/**
 * A first screen up over the page; `pressing` says whether a press on it is held down, and
 * `releasePresses` what it answers for the clicks made on it.
 */
function shownFirstScreen(pressing: () => boolean = () => false, releasePresses: () => HeldPress[] = () => []) {
  const removed = vi.fn();
  const screen: FirstScreen = {
    sameAs: () => true,
    showAutosave: () => {},
    pressing,
    releasePresses,
    remove: removed,
  };
  const keys = holdKeys(window);
  holds.push(keys);
  const first: HeldStart = { script: () => ({ length: SCRIPT.length }), screen, keys };
  return { first, removed };
}

function type(text: string, at: EventTarget = window) {
  for (const key of text) at.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

/** Puts a notice of `kind` above the writing screen, as the notice bar draws it. */
function notice(screen: ReturnType<typeof writingScreen>, kind: 'info' | 'error') {
  const bar = document.createElement('div');
  bar.className = `writer-notice writer-notice--${kind}`;
  screen.element.prepend(bar);
}

describe('a script that comes after the first screen has stepped aside', () => {
  it.each([
    ['no editor yet', (screen: ReturnType<typeof writingScreen>) => void screen],
    ['an empty editor', (screen: ReturnType<typeof writingScreen>) => void screen.showEditor('')],
    // A notice beside the editor takes nothing from it (an update ready, say).
    ['a notice shown', (screen: ReturnType<typeof writingScreen>) => notice(screen, 'info')],
  ])('with %s at the limit, keys typed before and after it are typed into the script once it comes', (_, before) => {
    const screen = writingScreen();
    const { first, removed } = shownFirstScreen();
    before(screen);
    handOverWhenReady(screen.element, first, () => clock, nextFrame);
    type('He');
    frameAfter(HAND_OVER_LIMIT_MS + 1);
    expect(removed).toHaveBeenCalledTimes(1);
    type('ld ');
    frameAfter(20_000);
    const view = screen.showEditor(SCRIPT);
    frameAfter(16);
    expect(view.state.doc.toString()).toBe(`Held ${SCRIPT}`);
    expect(removed).toHaveBeenCalledTimes(1);
    // Keys go to the editor on their own from then on.
    expect(frames).toHaveLength(0);
  });

  it.each([
    ['an editor with other text', (screen: ReturnType<typeof writingScreen>) => void screen.showEditor('FADE IN:\n')],
    ['a dialog', (screen: ReturnType<typeof writingScreen>) => {
      screen.showEditor('');
      const dialog = document.createElement('div');
      dialog.setAttribute('role', 'dialog');
      screen.element.append(dialog);
    }],
    ['a failure shown and no script', (screen: ReturnType<typeof writingScreen>) => {
      screen.showEditor('');
      notice(screen, 'error');
    }],
  ])('with %s at the limit, the keys are let go at once', (_, shown) => {
    const screen = writingScreen();
    const { first } = shownFirstScreen();
    handOverWhenReady(screen.element, first, () => clock, nextFrame);
    type('He');
    shown(screen);
    frameAfter(HAND_OVER_LIMIT_MS + 1);
    expect(frames).toHaveLength(0);
    expect(first.keys.count()).toBe(0);
  });

  it('keys wait no longer than their own limit for a script that never comes', () => {
    const screen = writingScreen();
    const { first } = shownFirstScreen();
    screen.showEditor('');
    handOverWhenReady(screen.element, first, () => clock, nextFrame);
    type('He');
    frameAfter(HAND_OVER_LIMIT_MS + 1);
    expect(frames).toHaveLength(1);
    frameAfter(KEYS_HELD_LIMIT_MS);
    expect(frames).toHaveLength(0);
    // Not held any more: a key now reaches the page.
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    type('x');
    window.removeEventListener('keydown', seen);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('the writing screen before the first screen', () => {
  const OPENED: OpenedFile = { path: '/scripts/held.fountain', name: 'held.fountain', contents: SCRIPT, modifiedMs: 1 };
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  /** The page's start with the last script's answer still on its way when the writing screen takes over. */
  function startedLate() {
    const answer = deferred<OpenedFile | null>();
    const start = startFirstScreen(answer.promise);
    return { answer, start };
  }

  it('keys typed before and after the writing screen came are typed into the script once the editor holds it', async () => {
    const screen = writingScreen();
    const { answer, start } = startedLate();
    type('He');
    const first = start.take();
    expect(first?.screen).toBeNull();
    holds.push(first!.keys);
    handOverWhenReady(screen.element, first!, () => clock, nextFrame);
    answer.resolve(OPENED);
    await flush();
    // The editor shows before the script is in: what the writer types waits for it.
    screen.showEditor('');
    type('ld');
    frameAfter(16);
    type(' ');
    const view = screen.showEditor(SCRIPT);
    frameAfter(16);
    expect(view.state.doc.toString()).toBe(`Held ${SCRIPT}`);
    expect(view.hasFocus).toBe(true);
    expect(frames).toHaveLength(0);
  });

  it('a key aimed at a control of the writing screen reaches it, and one for the text is held', () => {
    const screen = writingScreen();
    const { start } = startedLate();
    const first = start.take()!;
    holds.push(first.keys);
    const button = document.createElement('button');
    screen.element.append(button);
    const pressed = vi.fn();
    button.addEventListener('keydown', pressed);
    type('x', button);
    type('y', document.body);
    expect(pressed).toHaveBeenCalledTimes(1);
    expect(first.keys.count()).toBe(1);
  });

  it('an answer of no script lets the keys go', async () => {
    const screen = writingScreen();
    const { answer, start } = startedLate();
    type('He');
    const first = start.take()!;
    handOverWhenReady(screen.element, first, () => clock, nextFrame);
    answer.resolve(null);
    await flush();
    const view = screen.showEditor('');
    frameAfter(16);
    expect(frames).toHaveLength(0);
    expect(first.keys.count()).toBe(0);
    expect(view.state.doc.length).toBe(0);
  });
});

describe('a press held down on the first screen across the hand-over', () => {
  const PRESS: HeldPress = { x: 10, y: 10, clicks: 1, shiftKey: false, keysBefore: 0, target: { kind: 'control', label: 'Character list' } };
  let button: HTMLButtonElement;
  beforeEach(() => {
    button = document.createElement('button');
    button.textContent = 'Character list';
    // No layout here: the point of the press finds the button.
    document.elementFromPoint = () => button;
  });
  afterEach(() => {
    delete (document as { elementFromPoint?: unknown }).elementFromPoint;
  });

  it.each([
    ['let go before the limit: the first screen waits for it, then its click is made', HAND_OVER_LIMIT_MS / 2, 1],
    ['still held at the limit: it is let go, and nothing is pressed', HAND_OVER_LIMIT_MS + 1, 0],
  ])('%s', (_, heldFor, clicks) => {
    const screen = writingScreen();
    screen.element.append(button);
    const clicked = vi.fn();
    button.addEventListener('click', clicked);
    let down = true;
    // Let go, the press is a click held; still down when the first screen goes, it is let go.
    const { first, removed } = shownFirstScreen(() => down, () => (down ? [] : [PRESS]));
    screen.showEditor(SCRIPT);
    handOverWhenReady(screen.element, first, () => clock, nextFrame);
    frameAfter(16);
    frameAfter(heldFor - 16);
    if (heldFor < HAND_OVER_LIMIT_MS) {
      // The editor holds the script and lies where the lines do, but the press is the first screen's.
      expect(removed).not.toHaveBeenCalled();
      down = false;
      frameAfter(16);
    }
    expect(removed).toHaveBeenCalledTimes(1);
    expect(clicked).toHaveBeenCalledTimes(clicks);
    expect(frames).toHaveLength(0);
  });
});
