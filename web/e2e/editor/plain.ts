// A plain editor of the same library holding the long script, filling its window: the yardstick
// the speed benchmark types into beside the program (tests/e2e/bench/speed.mjs).
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { longScript } from '../../screenplay/testing/longScript';
import '../../fonts/courier-prime.css';

new EditorView({
  parent: document.getElementById('editor') ?? document.body,
  state: EditorState.create({
    doc: longScript(),
    extensions: [history(), keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping],
  }),
});
