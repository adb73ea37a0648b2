// The hand-over from the first screen to the editor when the script comes late: on a busy machine
// the editor can take longer than the first screen waits, and keys typed meanwhile must still end
// up in the script, not be let go with the first screen.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorView } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { holdKeys } from '../../shell/heldKeys';
import type { FirstScreen } from '../../shell/firstScreen';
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
afterEach(() => {
  for (const view of views.splice(0)) view.destroy();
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

function shownFirstScreen() {
  const removed = vi.fn();
  const screen: FirstScreen = {
    sameAs: () => false,
    showAutosave: () => {},
    releasePresses: () => [],
    remove: removed,
  } as unknown as FirstScreen;
  return { first: { scriptLength: SCRIPT.length, screen, keys: holdKeys(window) }, removed };
}

function type(text: string) {
  for (const key of text) window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

describe('a script that comes after the first screen has stepped aside', () => {
  it.each([
    ['no editor yet', (screen: ReturnType<typeof writingScreen>) => void screen],
    ['an empty editor', (screen: ReturnType<typeof writingScreen>) => void screen.showEditor('')],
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
