// Editors for copy and cut tests, and the engine's copy or cut event as the tests send it.

import { history } from '@codemirror/commands';
import { EditorSelection, EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { layOut } from './laidOut';
import { editorTextOf } from '../editorText';
import { largeCopyExtension } from '../largeCopy';

/** Makes editors with history and the large copy over `text`, and destroys every one made. */
export function clipboardViews(extra: Extension = []) {
  let views: EditorView[] = [];
  return {
    create(text: string, selection: (length: number) => EditorSelection): EditorView {
      const doc = editorTextOf(text);
      const view = new EditorView({
        parent: document.body.appendChild(document.createElement('div')),
        state: EditorState.create({
          doc,
          selection: selection(doc.length),
          extensions: [history(), extra, largeCopyExtension, EditorState.allowMultipleSelections.of(true)],
        }),
      });
      views.push(layOut(view));
      return view;
    },
    destroyAll(): void {
      for (const view of views) view.destroy();
      views = [];
    },
  };
}

/** A copy or cut as the engine sends it: whether the editor took it, and what it put on the engine's clipboard. */
export function clipboardEvent(view: EditorView, type: 'copy' | 'cut'): { taken: boolean; engine: string | undefined } {
  const data = new Map<string, string>();
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { clearData: () => data.clear(), setData: (kind: string, value: string) => data.set(kind, value), getData: (kind: string) => data.get(kind) ?? '' },
  });
  view.contentDOM.dispatchEvent(event);
  return { taken: event.defaultPrevented, engine: data.get('text/plain') };
}
