import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { refuseStrayDrops } from './drops';

// One listener for the whole file, on its own node so no other test's document sees it.
const area = document.createElement('div');
beforeAll(() => {
  document.body.append(area);
  refuseStrayDrops(area);
});
afterAll(() => area.remove());

/** A drag event carrying `types`, as the engine sends one. */
function drag(type: string, types: string[], data: Record<string, string> = {}): Event & { dataTransfer: { types: string[]; dropEffect: string } } {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types, dropEffect: 'copy', getData: (kind: string) => data[kind] ?? '' } });
  return event as Event & { dataTransfer: { types: string[]; dropEffect: string } };
}

/** Sends `event` to `target`; tells whether the page's own handlers saw it and whether it was taken. */
function send(target: Element, event: ReturnType<typeof drag>) {
  let seen = false;
  const page = () => (seen = true);
  target.addEventListener(event.type, page);
  target.dispatchEvent(event);
  target.removeEventListener(event.type, page);
  return { seen, taken: event.defaultPrevented, effect: event.dataTransfer.dropEffect };
}

function place(html: string): Element {
  area.innerHTML = html;
  return area.querySelector('[data-target]') ?? area.firstElementChild!;
}

const TEXT = ['text/plain'];
const LINK = ['text/uri-list', 'text/plain'];
const FILES = ['Files', 'text/uri-list'];
const REFUSED = { seen: false, taken: true, effect: 'none' };
const LEFT = { seen: true, taken: false, effect: 'copy' };

describe('drags over the page', () => {
  const editor = '<div contenteditable="true"><p><span data-target>INT. HOUSE</span></p></div>';
  it.each([
    ['text into the editor', editor, TEXT, LEFT],
    ['a link into the editor', editor, LINK, LEFT],
    ['text into a field', '<input data-target>', TEXT, LEFT],
    ['a file into the editor', editor, FILES, LEFT],
    ['a link onto the page', '<header><h1 data-target>Untitled</h1></header>', LINK, REFUSED],
    ['a file onto the page', '<header><h1 data-target>Untitled</h1></header>', FILES, REFUSED],
    ['a file into a field', '<input data-target>', FILES, REFUSED],
    ['a file into a text area', '<textarea data-target></textarea>', FILES, REFUSED],
    ['text into a read-only field', '<input readonly data-target>', TEXT, REFUSED],
    ['text onto a part of the editor that is not text', '<div contenteditable="true"><span contenteditable="false" data-target>1</span></div>', TEXT, REFUSED],
  ])('%s', (_, html, types, outcome) => {
    for (const type of ['dragenter', 'dragover', 'drop']) {
      expect(send(place(html), drag(type, types)), type).toEqual(outcome);
    }
  });
});

// A desktop file reaches the page as its address alone, readable only at the drop: a form's field
// refuses it there (the engine would type the address in), and takes a link as before.
describe('a desktop file dropped into a field', () => {
  it.each([
    ['a file', 'file:///home/writer/Garage.fountain\r\n', REFUSED],
    ['two files', 'file:///a.fountain\r\nfile:///b.pdf\r\n', REFUSED],
    ['a link', 'https://example.com/page\r\n', LEFT],
    ['a file and a link', 'file:///a.fountain\r\nhttps://example.com/\r\n', LEFT],
    ['an address the engine keeps from the page', '', REFUSED],
  ])('%s', (_, list, outcome) => {
    for (const field of ['<input data-target>', '<textarea data-target></textarea>']) {
      expect(send(place(field), drag('drop', LINK, { 'text/uri-list': list })), field).toEqual(outcome);
      // Over the field nothing can be read yet: a link must still be able to land.
      expect(send(place(field), drag('dragover', LINK)), `${field} dragover`).toEqual(LEFT);
    }
  });
});

