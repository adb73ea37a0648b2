// Keystroke-to-update time in a 300-page script: the screenplay editor against a plain editor of
// the same library on the same text. Each keystroke is the transaction typing makes, followed by a
// forced layout of the cursor's position, so the figure covers the editor's own work and the
// browser's style and layout of the change.

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { longScript } from '../../screenplay/testing/longScript';
import { ScreenplayEditorView } from '../../editor/screenplayEditorView';
import { container, nextFrame, store } from './benchHost';
import '../../fonts/courier-prime.css';
import '../../editor/themes.css';
import '../../editor/editor.css';

/** About 300 laid-out pages. */
const SCENES = 465;
const WARM_UP = 40;
const KEYSTROKES = 400;
const TYPED = 'and then she said ';

export interface TypingFigures {
  medianMs: number;
  p95Ms: number;
  meanMs: number;
}

export interface TypingBenchmark {
  pages: string;
  characters: number;
  lines: number;
  screenplay: TypingFigures;
  plain: TypingFigures;
  ratio: number;
  isolated: boolean;
}

declare global {
  interface Window {
    runTypingBenchmark?: (rounds: number) => Promise<TypingBenchmark>;
  }
}

function plainEditor(parent: HTMLElement, doc: string): EditorView {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [history(), keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping],
    }),
  });
}

/** Puts the cursor at the end of a dialogue line in the middle of the script. */
function placeCursor(view: EditorView) {
  const { doc } = view.state;
  let number = Math.floor(doc.lines / 2);
  while (!/^You said/.test(doc.line(number).text)) number++;
  const at = doc.line(number).to;
  view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
}

function typeKey(view: EditorView, char: string): number {
  const start = performance.now();
  const head = view.state.selection.main.head;
  view.dispatch(
    view.state.update({
      changes: { from: head, insert: char },
      selection: { anchor: head + char.length },
      userEvent: 'input.type',
      scrollIntoView: true,
    }),
  );
  view.coordsAtPos(view.state.selection.main.head);
  return performance.now() - start;
}

async function measure(view: EditorView): Promise<number[]> {
  placeCursor(view);
  await nextFrame();
  const times: number[] = [];
  for (let i = 0; i < WARM_UP + KEYSTROKES; i++) {
    const took = typeKey(view, TYPED[i % TYPED.length]);
    if (i >= WARM_UP) times.push(took);
    // Let the editor's own measuring run between keystrokes, as between real key presses.
    if (i % 10 === 9) await nextFrame();
  }
  return times;
}

function figures(times: number[]): TypingFigures {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    medianMs: at(0.5),
    p95Ms: at(0.95),
    meanMs: times.reduce((sum, t) => sum + t, 0) / times.length,
  };
}

window.runTypingBenchmark = async (rounds) => {
  const text = longScript(SCENES);
  const screenplayTimes: number[] = [];
  const plainTimes: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const plainHost = container();
    const plain = plainEditor(plainHost, text);
    plainTimes.push(...(await measure(plain)));
    plain.destroy();
    plainHost.remove();

    const host = container();
    const editor = new ScreenplayEditorView({
      parent: host,
      value: text,
      store,
      callbacks: () => ({ onChange: () => undefined }),
    });
    screenplayTimes.push(...(await measure(editor.view)));
    editor.destroy();
    host.remove();
  }
  const screenplay = figures(screenplayTimes);
  const plain = figures(plainTimes);
  return {
    pages: '~300',
    characters: text.length,
    lines: text.split('\n').length,
    screenplay,
    plain,
    ratio: screenplay.medianMs / plain.medianMs,
    isolated: window.crossOriginIsolated,
  };
};
