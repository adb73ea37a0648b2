// The start with a last script: its first lines show before the editor has loaded, and keys typed
// at once, before the editor holds the script, end up in it, in the order they were typed. Clicks
// on the first lines are made again on the editor; a press held down across the hand-over is let
// finish on the first screen.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { Program, freshHome, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';

const running = programsStoppedAtEnd();

const ARROW_LEFT = '\uE012';
const ARROW_RIGHT = '\uE014';
const BACKSPACE = '\uE003';

/**
 * Ready once the first screen is up, or already gone: on a loaded machine the editor can take over
 * before the first look, and the check then runs against the editor itself.
 */
const FIRST_SCREEN_OR_EDITOR = `document.querySelector('[data-first-screen]') !== null || document.querySelector('.writer-pane .cm-content') !== null`;

/** A home whose last script is `text`. */
async function homeWithLastScript(text) {
  const folders = await freshHome();
  return { folders, script: await setLastScript(folders, text, 'Held Keys.fountain') };
}

test('keys typed while the first screen shows are typed into the script, in order, and saved', async (t) => {
  // Long enough that the editor takes a while to hold it after the first screen is up.
  const scene = 'INT. HOUSE - DAY\n\nRain on the windows, and a kettle that will not boil however long it is watched.\n\n';
  const text = scene.repeat(Math.ceil((4 * 1024 * 1024) / scene.length));
  const { folders, script } = await homeWithLastScript(text);
  const program = await Program.start({ folders, ready: FIRST_SCREEN_OR_EDITOR });
  running.add(program);

  // "Hex", Backspace, "d", Left, "l", Right, space: "Held " at the top of the script, where the
  // editor opens it, only if every key arrives, in order, and the editing keys do what they do.
  await program.typeKeys(['H', 'e', 'x', BACKSPACE, 'd', ARROW_LEFT, 'l', ARROW_RIGHT, ' ']);
  const heldAll = await program.execute(`return document.querySelector('[data-first-screen]') !== null`);
  t.diagnostic(heldAll ? 'every key came while the first screen was up' : 'the editor took over while the keys came');

  const saved = await waitFor(
    async () => {
      const now = await readFile(script, 'utf8');
      return now !== text && now;
    },
    { what: 'the typed keys to be saved' },
  );
  assert.equal(saved, `Held ${text}`);
  assert.equal(await program.execute(`return document.querySelector('[data-first-screen]')`), null);
});

test('a click into the text while the first screen shows puts the caret there, and a click on a button presses it', async (t) => {
  const scene = 'INT. HOUSE - DAY\n\nRain on the windows, and a kettle that will not boil however long it is watched.\n\n';
  const text = scene.repeat(Math.ceil((6 * 1024 * 1024) / scene.length));
  const { folders } = await homeWithLastScript(text);
  const program = await Program.start({ folders, ready: FIRST_SCREEN_OR_EDITOR });
  running.add(program);

  // Where the first screen draws the 6th character of its third line ("on the" in "Rain on the
  // windows"), and its "Character list" button: what the writer sees and clicks.
  // Waited for: the first screen's element can be in place a frame before its lines are drawn.
  const places = await waitFor(() => program.execute(placesOn(`document.querySelector('[data-first-screen]')?.shadowRoot ?? document`)), { what: 'the script\'s lines and the buttons drawn' });
  await program.clickAt(places.text.x, places.text.y);
  await program.typeKeys(['Z']);
  await program.clickAt(places.button.x, places.button.y);
  const onCover = await program.execute(`return document.querySelector('[data-first-screen]') !== null`);
  t.diagnostic(onCover ? 'both clicks and the key came while the first screen was up' : 'the editor took over before the clicks were all made');

  await waitFor(() => program.execute(`return document.querySelector('[data-first-screen]') === null`), {
    what: 'the editor to take over',
  });
  const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
  const third = await waitFor(
    () => program.execute(`${view} const line = view.state.doc.line(3); return line.text.startsWith('Rain Z') && { text: line.text, caret: view.state.selection.main.head - line.from };`),
    { what: 'the key typed where the click put the caret' },
  );
  assert.deepEqual(third, { text: 'Rain Zon the windows, and a kettle that will not boil however long it is watched.', caret: 6 });
  assert.equal(await program.execute(`return document.querySelector('nav[aria-label="Characters"]') !== null`), true);
  // Made on the real button, a click leaves the focus on it, as it does in the writing screen.
  if (onCover) assert.equal(await program.execute(`${view} return view.hasFocus`), true);
});

/**
 * Where `root` (an expression: the first screen's own tree, or the page) draws the 6th character of
 * its third line ("on the" in "Rain on the windows"), and its "Character list" button.
 */
function placesOn(root) {
  return `
  const shadow = ${root};
  const line = shadow?.querySelectorAll('.cm-content .cm-line')[2];
  const control = [...(shadow?.querySelectorAll('button') ?? [])].find((each) => each.textContent === 'Character list');
  if (!line?.firstChild || !control) return false;
  const range = document.createRange();
  range.setStart(line.firstChild, 5);
  range.setEnd(line.firstChild, 6);
  const character = range.getBoundingClientRect();
  const button = control.getBoundingClientRect();
  return { text: { x: Math.round(character.left + 1), y: Math.round(character.top + character.height / 2) },
           button: { x: Math.round(button.left + button.width / 2), y: Math.round(button.top + button.height / 2) } };`;
}

const PRESSES_ACROSS = [
  { name: 'a press on a line puts the caret where it was made once let go', from: 'text', to: 'text', caret: { line: 3, column: 5 }, rail: false },
  { name: 'a press on a button presses it once let go', from: 'button', to: 'button', caret: { line: 1, column: 0 }, rail: true },
  { name: 'a drag from a line onto a button selects nothing and presses nothing', from: 'text', to: 'button', caret: { line: 1, column: 0 }, rail: false },
];

for (const { name, from, to, caret, rail } of PRESSES_ACROSS) {
  test(`held down while the editor takes the script: ${name}`, async (t) => {
    const scene = 'INT. HOUSE - DAY\n\nRain on the windows, and a kettle that will not boil however long it is watched.\n\n';
    const text = scene.repeat(Math.ceil((3 * 1024 * 1024) / scene.length));
    const { folders } = await homeWithLastScript(text);
    const program = await Program.start({ folders, ready: FIRST_SCREEN_OR_EDITOR });
    running.add(program);
    // Waited for: the first screen's element can be in place a frame before its lines are drawn.
    const places = await waitFor(
      () => program.execute(`if (!document.querySelector('[data-first-screen]')) return 'gone'; ${placesOn(`document.querySelector('[data-first-screen]')?.shadowRoot`)}`),
      { what: 'the script\'s lines and the buttons drawn' },
    );
    if (places === 'gone') {
      t.skip('the editor took over before the first look');
      return;
    }
    await program.perform('mouse', [
      { type: 'pointerMove', origin: 'viewport', ...places[from] },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'viewport', ...places[to], duration: 100 },
    ]);
    const onCover = await program.execute(`return document.querySelector('[data-first-screen]') !== null`);
    const view = `const view = document.querySelector('.writer-pane .cm-content')?.cmTile.root.view;`;
    // The editor holds the script and has had its frames to settle: but for the press, the first
    // screen would be gone.
    await waitFor(() => program.execute(`${view} return view?.state.doc.length === ${text.length}`), { what: 'the editor to hold the script' });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    t.diagnostic(`first screen up while the press is held: ${await program.execute(`return document.querySelector('[data-first-screen]') !== null`)}`);
    await program.perform('mouse', [{ type: 'pointerUp', button: 0 }]);
    if (!onCover) {
      t.skip('the editor took over before the press');
      return;
    }
    await waitFor(() => program.execute(`return document.querySelector('[data-first-screen]') === null`), { what: 'the editor to take over' });
    // What the release did is done in the frame the first screen goes.
    const shown = await waitFor(() => program.execute(`${view}
      const { anchor, head } = view.state.selection.main;
      const line = view.state.doc.lineAt(head);
      return { line: line.number, column: head - line.from, selected: head - anchor,
               rail: document.querySelector('nav[aria-label="Characters"]') !== null };`));
    assert.deepEqual(shown, { ...caret, selected: 0, rail });
  });
}
