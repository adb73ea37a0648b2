// jsdom lays nothing out, so an editor there sees itself out of view and keeps every line an
// insert puts inside its drawn stretch drawn: a paste of 13,000 lines drew them all, each line
// put into the page slower than the one before (jsdom finds a child's place by counting its
// siblings), a minute's work on a busy machine. An editor given a window's layout here draws what
// a window would show: lines of `LINE_PX` from the top of a screen `SCREEN_PX` tall.

import type { EditorView } from '@codemirror/view';
import './domShims';

const LINE_PX = 20;
const SCREEN_PX = 600;
const WIDTH_PX = 800;

const laidOut = new WeakSet<Element>();
const own = HTMLElement.prototype.getBoundingClientRect;

HTMLElement.prototype.getBoundingClientRect = function getBoundingClientRect(this: HTMLElement): DOMRect {
  if (laidOut.has(this)) {
    const view = views.get(this);
    return new DOMRect(0, 0, WIDTH_PX, view ? Math.max(view.contentHeight, SCREEN_PX) : SCREEN_PX);
  }
  // A line, a block or a gap in a laid-out editor's text: a gap keeps the height it was given.
  if (this.parentElement && laidOut.has(this.parentElement)) {
    return new DOMRect(0, 0, WIDTH_PX, this.style.height ? parseFloat(this.style.height) : LINE_PX);
  }
  return own.call(this);
};

const views = new WeakMap<Element, EditorView>();

/** Gives `view` a window's layout: its text at the top of a screen, in lines of the same height. */
export function layOut(view: EditorView): EditorView {
  laidOut.add(view.contentDOM);
  views.set(view.contentDOM, view);
  view.requestMeasure();
  return view;
}
