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

/** Waits until `check`, an expression in the page, holds. */
export const inPage = (program, check, what, timeoutMs = 60000) =>
  waitFor(() => program.execute(`return Boolean(${check})`), { timeoutMs, what });

/** Waits until the header's sync status reads `label`. */
export const headerSays = (program, label) =>
  inPage(program, `document.querySelector('.writer-header__status')?.textContent === ${JSON.stringify(label)}`, `the header to say ${label}`);

/** Waits until a dialog titled `title` shows (or, with `shown` false, until none does). */
export const dialogShown = (program, title, shown = true) =>
  inPage(program, `${shown ? '' : '!'}[...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === ${JSON.stringify(title)})`, `the ${title} dialog`);

/**
 * Links the account through the local stand-in of the service (`control`) and puts the open script
 * on it, from the header as a writer does; answers the draft's id.
 */
export async function putScriptOnService(program, control) {
  await headerSays(program, 'Not connected');
  await clickByText(program, '.writer-header__status', 'Not connected');
  await clickByText(program, 'button', 'Connect in browser');
  await waitFor(async () => (await control.links()).some((link) => link.state === 'pending'), { what: 'a link to approve' });
  await control.settleLink('approve');
  await dialogShown(program, 'Quorvallen account');
  await program.pressKeys([KEY.escape]);
  await headerSays(program, 'Not on Quorvallen');
  await clickByText(program, '.writer-header__status', 'Not on Quorvallen');
  await clickByText(program, 'button', 'Put on Quorvallen');
  await headerSays(program, 'Synced');
  return program.execute(`return window.__QUORVALLEN_ENGINE__.sync.snapshot.link.draftId`);
}

/** The generated script (`longScript(scenes)`) with as many scenes as fit in `bytes` (its text is plain ASCII). */
export function scriptOfBytes(longScript, bytes) {
  const once = longScript();
  let scenes = Math.floor((185 * bytes) / once.length);
  let text = longScript(scenes);
  while (Buffer.byteLength(text) > bytes) text = longScript((scenes -= 5));
  return text;
}
