// What the benchmark tools do in the program's page through the window driver, kept in one place
// so every tool clicks and places the cursor the same way.

import { KEY, waitFor } from '../driver.mjs';

/** Clicks the first element under `selector` whose text, label or menu label is `text`, once it shows. */
export async function clickByText(program, selector, text, timeoutMs) {
  await waitFor(
    () =>
      program.execute(
        `const [selector, text] = arguments;
         const found = [...document.querySelectorAll(selector)].find((e) =>
           e.textContent.trim() === text || e.getAttribute('aria-label') === text ||
           e.querySelector('.writer-menu__label')?.textContent === text);
         if (!found) return false;
         found.click();
         return true;`,
        [selector, text],
      ),
    { what: `${text} to click`, ...(timeoutMs ? { timeoutMs } : {}) },
  );
}

// Puts the cursor at the end of a line of prose or speech in the middle of the script, in view,
// focused; answers the editor's box in the page and the page's height, for the typing helper.
// Its argument is the editor's selector.
export const CURSOR_MID_SCRIPT = `
  const view = document.querySelector(arguments[0]).cmTile.root.view;
  const { doc } = view.state;
  let number = Math.floor(doc.lines / 2);
  const prose = (text) => /^[A-Za-z]/.test(text) && text.length >= 30 && /[a-z]/.test(text);
  while (number < doc.lines && !prose(doc.line(number).text)) number++;
  view.dispatch({ selection: { anchor: doc.line(number).to }, scrollIntoView: true });
  view.focus();
  const box = view.scrollDOM.getBoundingClientRect();
  return [box.left, box.top, box.width, box.height, window.innerHeight].map(Math.round).join(',');`;

export { openSearchPanel, setSearchQuery } from '../writing.mjs';

/** The generated script (`longScript(scenes)`) with as many scenes as fit in `bytes` (its text is plain ASCII). */
export function scriptOfBytes(longScript, bytes) {
  const once = longScript();
  let scenes = Math.floor((185 * bytes) / once.length);
  let text = longScript(scenes);
  while (Buffer.byteLength(text) > bytes) text = longScript((scenes -= 5));
  return text;
}
