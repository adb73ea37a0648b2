// The screenplay editor on the largest script the program opens, against a plain editor of the same
// library on the same text: how long opening blocks the page, the longest task in the seconds
// after it, and Enter and a key in the middle of the script, each with a forced layout of the
// cursor's position. The text comes from the caller (bench/editor-largest.mjs).

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, runScopeHandlers } from '@codemirror/view';
import { ScreenplayEditorView } from '../../editor/screenplayEditorView';
import { container, nextFrame, store } from './benchHost';
import '../../fonts/courier-prime.css';
import '../../editor/themes.css';
import '../../editor/editor.css';

const WARM_UP = 5;
const PRESSES = 40;
/** Long enough after opening for whatever the editor does in steps to end. */
const SETTLE_MS = 4000;

export interface LargestFigures {
  openMs: number;
  longestTaskMs: number;
  enterMs: number[];
  keyMs: number[];
}

declare global {
  interface Window {
    runLargestBenchmark?: (text: string) => Promise<{ screenplay: LargestFigures; plain: LargestFigures }>;
  }
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function press(view: EditorView, key: string): number {
  const start = performance.now();
  if (!runScopeHandlers(view, new KeyboardEvent('keydown', { key }), 'editor')) {
    const head = view.state.selection.main.head;
    view.dispatch({ changes: { from: head, insert: key }, selection: { anchor: head + 1 }, userEvent: 'input.type' });
  }
  view.coordsAtPos(view.state.selection.main.head);
  return performance.now() - start;
}

/** The end of the first action line past the middle. */
function placeCursor(view: EditorView) {
  const { doc } = view.state;
  let number = Math.floor(doc.lines / 2);
  while (!/^[A-Z][a-z].*[a-z.]$/.test(doc.line(number).text)) number++;
  view.dispatch({ selection: { anchor: doc.line(number).to }, scrollIntoView: true });
}

async function measure(open: () => EditorView): Promise<LargestFigures> {
  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration)));
  observer.observe({ type: 'longtask' });
  const start = performance.now();
  const view = open();
  const openMs = performance.now() - start;
  await pause(SETTLE_MS);
  observer.disconnect();
  placeCursor(view);
  await nextFrame();
  const enterMs: number[] = [];
  const keyMs: number[] = [];
  for (let i = 0; i < WARM_UP + PRESSES; i++) {
    const enter = press(view, 'Enter');
    press(view, 'Backspace');
    const key = press(view, 'x');
    press(view, 'Backspace');
    if (i >= WARM_UP) {
      enterMs.push(enter);
      keyMs.push(key);
    }
    await nextFrame();
  }
  // The first long task is the opening itself, timed on its own.
  const longestTaskMs = Math.max(0, ...tasks.slice(1));
  view.destroy();
  return { openMs, longestTaskMs, enterMs, keyMs };
}

window.runLargestBenchmark = async (text) => {
  // The first text made of the string costs more than any after it: neither editor pays it.
  EditorState.create({ doc: text });
  await pause(1000);
  const plainHost = container();
  const plain = await measure(
    () =>
      new EditorView({
        parent: plainHost,
        state: EditorState.create({ doc: text, extensions: [history(), keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping] }),
      }),
  );
  plainHost.remove();
  const host = container();
  const screenplay = await measure(
    () => new ScreenplayEditorView({ parent: host, value: text, store, callbacks: () => ({ onTextChange: () => undefined }) }).view,
  );
  host.remove();
  return { screenplay, plain };
};
