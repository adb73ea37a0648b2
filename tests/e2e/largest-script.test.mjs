// The largest script the program opens (just under the file commands' 16 MiB), in the real window:
// opened from the File menu, typed into at its end and at its start, and what was typed reaches the
// file on disk, by autosave and by Save; find next from the start lands on the one match at its end,
// the window drawing frames while it looks. Every wait is for a state, with the driver's long ceiling.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { KEY, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { editorText, focusEditorEnd, openSearchPanel, runFileMenu, setSearchQuery, startWithDialogs, typeText, waitForTitle } from './writing.mjs';

const running = programsStoppedAtEnd();

/** Room left under the 16 MiB the file commands accept, for what the test types. */
const SIZE = 16 * 1024 * 1024 - 64 * 1024;
const PEOPLE = ['MARA', 'BEN', 'NINA', 'DR. OKAFOR'];
const PLACES = ['KITCHEN', 'HARBOUR', 'HOSPITAL CORRIDOR', 'CITY STREET'];

function scene(n) {
  const who = PEOPLE[n % PEOPLE.length];
  const other = PEOPLE[(n + 1) % PEOPLE.length];
  return [
    `INT. ${PLACES[n % PLACES.length]} ${n} - NIGHT`,
    '',
    `${who} crosses the room and stops at the window. Rain runs down the glass; ${other} watches from the door.`,
    '',
    who,
    `You said you would be here by nine, and it is scene ${n} already.`,
    '',
    other,
    '(quietly)',
    'The ferry was late and the road was closed.',
    '',
  ].join('\n');
}

/** A script of plain ASCII (a character a byte) of just under `bytes`, ending in a line end. */
function largestScript(bytes) {
  const scenes = ['Title: The Longest Night\nAuthor: A. Writer\n\n'];
  let length = scenes[0].length;
  for (let n = 1; ; n += 1) {
    const next = `${scene(n)}\n`;
    if (length + next.length > bytes) break;
    scenes.push(next);
    length += next.length;
  }
  return scenes.join('');
}

/** Where two long texts first differ, to say so without printing them. */
function firstDifference(a, b) {
  let at = 0;
  while (at < a.length && a[at] === b[at]) at += 1;
  return `lengths ${a.length} and ${b.length}, first difference at ${at}: ${JSON.stringify(a.slice(at, at + 40))} against ${JSON.stringify(b.slice(at, at + 40))}`;
}

/** Runs one step of the check; a page that stops answering fails it with the step's name. */
async function during(what, work) {
  try {
    return await work();
  } catch (error) {
    throw new Error(`${what}: ${error.message}`, { cause: error });
  }
}

async function waitForFile(file, expected, what) {
  let last = '';
  try {
    await waitFor(async () => (last = await readFile(file, 'utf8')) === expected, { intervalMs: 500, what });
  } catch (error) {
    error.message += ` (${firstDifference(last, expected)})`;
    throw error;
  }
}

const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;

/**
 * Starts the program, writes `text` to `name`.fountain in its home and opens it from the File menu;
 * answers once the title names it and the editor holds all of it.
 */
async function openedFromFileMenu(name, text) {
  const program = await startWithDialogs(running);
  const file = path.join(program.folders.home, `${name}.fountain`);
  await writeFile(file, text);
  await waitFor(() => program.execute(`return !!document.querySelector('.writer-pane .cm-content')`), { what: 'the writing screen' });
  await during('opening', async () => {
    await program.answerDialogs(`accept ${file}`);
    await runFileMenu(program, 'Open…');
    await waitForTitle(program, `${name} \u2014 Quorvallen Writer`);
    await waitFor(() => program.execute(`return ${VIEW}.state.doc.length === ${text.length}`), { intervalMs: 500, what: 'the script in the editor' });
  });
  return { program, file };
}

test('a script of just under 16 MiB opens, takes typing at both ends, and autosave and Save write it', async () => {
  const text = largestScript(SIZE);
  const { program, file } = await openedFromFileMenu('Longest', text);
  assert.ok((await editorText(program)).startsWith('Title: The Longest Night'), 'the script at the top of the editor');

  // At the end, on the empty last line: autosave writes it.
  const typedAtEnd = `${text}Mara hums`;
  await during('typing at the end', async () => {
    await focusEditorEnd(program);
    await typeText(program, 'Mara hums');
  });
  await waitForFile(file, typedAtEnd, 'the typing at the end autosaved');

  // At the start, before the title page: Save writes it.
  await during('typing at the start and saving', async () => {
    await program.pressKeys([KEY.control, '\uE011']); // Ctrl+Home
    await typeText(program, 'Draft ');
    await program.pressKeys([KEY.control, 's']);
  });
  await waitForFile(file, `Draft ${typedAtEnd}`, 'the typing at the start saved');

  // Ctrl+G from the start of the script until [from, to) is selected; answers the frames drawn
  // while the search panel said it was looking.
  const findNextFromStart = async (from, to, what) => {
    await program.execute(`${VIEW}.dispatch({ selection: { anchor: 0 } });
      const seen = (window.__qwFind = { framesWhileLooking: 0, stop: false });
      const frame = () => {
        if (document.querySelector('.cm-search[aria-busy]')) seen.framesWhileLooking++;
        if (!seen.stop) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      return true;`);
    await program.pressKeys([KEY.control, 'g']);
    await waitFor(() => program.execute(`const { from, to } = ${VIEW}.state.selection.main; return from === ${from} && to === ${to}`), { what });
    return program.execute(`window.__qwFind.stop = true; return window.__qwFind.framesWhileLooking`);
  };
  const saved = `Draft ${typedAtEnd}`;

  // Ctrl+G from the start looks through the whole script for the one match at its end, in steps.
  await during('find next to the end', async () => {
    await openSearchPanel(program);
    await setSearchQuery(program, 'mara hums', '');
    const at = saved.indexOf('Mara hums');
    const frames = await findNextFromStart(at, at + 9, 'the match at the end selected');
    assert.ok(frames > 0, 'no frame was drawn while find next looked through the script');
  });

  // A regular expression that can span lines: looked for off the page's thread, the same match.
  await during('a regular expression spanning lines, found at the end', async () => {
    await program.execute(`document.querySelector('.cm-search input[name=re]').click(); return true;`);
    await setSearchQuery(program, 'closed\\.\\s+mara hums', '');
    const to = saved.indexOf('Mara hums') + 9;
    const frames = await findNextFromStart(saved.lastIndexOf('closed.', to), to, 'the match spanning lines at the end selected');
    assert.ok(frames > 0, 'no frame was drawn while the regular expression was looked for');
  });
});

test('the whole of a script of just under 16 MiB selected, cut, typed over, pasted over, undone and redone comes back whole, and whole on disk', async () => {
  const text = largestScript(SIZE);
  const { program, file } = await openedFromFileMenu('Whole', text);
  // Kept in the page to compare with there: the script read through the driver is 16 MiB each time.
  await program.execute(`window.__qwWhole = ${VIEW}.state.doc.toString(); return true;`);
  await focusEditorEnd(program);
  const whole = `${VIEW}.state.doc.length === ${text.length} && ${VIEW}.state.doc.toString() === window.__qwWhole`;
  const selectAll = async () => {
    await program.pressKeys([KEY.control, 'a']);
    await waitFor(() => program.execute(`const { from, to } = ${VIEW}.state.selection.main; return from === 0 && to === ${text.length}`), { what: 'the whole script selected' });
  };
  const editorHolds = (check, what) => waitFor(() => program.execute(`return ${check}`), { intervalMs: 250, what });

  await during('select all and cut, autosaved empty, then undo', async () => {
    await selectAll();
    await program.pressKeys([KEY.control, 'x']);
    await editorHolds(`${VIEW}.state.doc.length === 0`, 'the script cut');
    await waitForFile(file, '', 'the cut autosaved');
    await program.pressKeys([KEY.control, 'z']);
    await editorHolds(whole, 'the script whole after undo');
  });
  await waitForFile(file, text, 'the script autosaved whole after the undo');

  await during('select all, a letter typed over it, then undo', async () => {
    await selectAll();
    await program.pressKeys(['q']);
    await editorHolds(`${VIEW}.state.doc.length <= 2`, 'the letter typed over the script');
    await program.pressKeys([KEY.control, 'z']);
    await editorHolds(whole, 'the script whole after undo');
  });

  // The cut's clipboard pasted over the whole script: it held the script exactly.
  await during('select all, paste the cut script over it, and save', async () => {
    await selectAll();
    await program.pressKeys([KEY.control, 'v']);
    await editorHolds(`${VIEW}.state.doc.length === ${text.length} && ${VIEW}.state.selection.main.empty`, 'the paste made');
    assert.ok(await program.execute(`return ${whole}`), 'the pasted text is not the script that was cut');
  });
  // The text reads the same either way: the editor's history tells the paste undone and redone.
  const stepsToRedo = `${VIEW}.state.values.find((value) => Array.isArray(value?.done) && Array.isArray(value?.undone)).undone.length`;
  await during('undo and redo the paste', async () => {
    await program.pressKeys([KEY.control, 'z']);
    await editorHolds(`${stepsToRedo} === 1 && ${VIEW}.state.selection.main.from === 0 && ${VIEW}.state.selection.main.to === ${text.length}`, 'the paste undone, the script selected again');
    assert.ok(await program.execute(`return ${whole}`), 'the text after undoing the paste is not the script');
    await program.pressKeys([KEY.control, KEY.shift, 'z']);
    await editorHolds(`${stepsToRedo} === 0`, 'the paste redone');
    assert.ok(await program.execute(`return ${whole}`), 'the text after redoing the paste is not the script');
    await program.pressKeys([KEY.control, 's']);
  });
  await waitForFile(file, text, 'the script saved whole');
});

test('a script of just under 16 MiB that is mostly title page takes typing below it and inside it, and autosave writes it', async () => {
  // Some 300,000 lines of title page: each key used to count them again and mark every one.
  const head = 'Title: Front Matter\nAuthor: A. Writer\nNotes:\n';
  const tail = '\nINT. ROOM - DAY\n\nShe waits.\n';
  const note = (n) => `    Note ${n}: about the harbour, the rain and the ferry.\n`;
  const notes = [];
  let length = head.length + tail.length;
  for (let n = 1; length + note(n).length <= SIZE; n += 1) {
    notes.push(note(n));
    length += note(n).length;
  }
  const text = head + notes.join('') + tail;
  const { program, file } = await openedFromFileMenu('Front', text);

  // Below the title page, at the end, with Enter (which asks whether its line is in the title page).
  await during('typing below the title page', async () => {
    await focusEditorEnd(program);
    await typeText(program, 'She sits.');
    await program.pressKeys([KEY.escape]);
    await typeText(program, '\nBEN');
  });
  // What Enter put in is the editor's to say; the script before it is kept as it was.
  let typed = '';
  await waitFor(async () => /^She sits\.\n+BEN$/.test((typed = await program.execute(`return ${VIEW}.state.doc.sliceString(${text.length})`))), {
    what: 'the typing below the title page in the editor',
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(typed)}`));
  const below = text + typed;
  await waitForFile(file, below, 'the typing below the title page autosaved');
  const MARKED = (line) => `return ${VIEW}.domAtPos(${VIEW}.state.doc.line(${line}).from).node.parentElement?.closest('.cm-line')?.classList.contains('cm-title-page') ?? null`;
  const lines = text.split('\n').length;
  assert.deepEqual(
    await Promise.all([lines - 5, lines - 3, `${VIEW}.state.doc.lines`].map((line) => program.execute(MARKED(line)))),
    [true, false, false],
    'the title page\'s last line marked, the heading and the line typed below it not',
  );

  // Inside it, on its third line: it stays title page.
  await during('typing inside the title page', async () => {
    await program.execute(`${VIEW}.dispatch({ selection: { anchor: ${VIEW}.state.doc.line(3).to }, scrollIntoView: true }); ${VIEW}.focus(); return true;`);
    await typeText(program, ' more');
  });
  const inside = below.replace('Notes:\n', 'Notes: more\n');
  await waitForFile(file, inside, 'the typing inside the title page autosaved');
  await waitFor(() => program.execute(MARKED(3)), { what: 'the title page line typed into marked as such' });
});

test('a replace all of a common word over a script of just under 16 MiB, undone and redone from the Edit menu, comes back whole; a word typed during the redo lands once, after it', async () => {
  const text = largestScript(SIZE);
  const { program, file } = await openedFromFileMenu('Replaced', text);
  // Kept in the page to compare with there: the script read through the driver is 16 MiB each time.
  await program.execute(`window.__qwWhole = ${VIEW}.state.doc.toString(); window.__qwReplaced = window.__qwWhole.replace(/the/gi, 'teh'); return true;`);
  await focusEditorEnd(program);
  const holds = (what, name) =>
    waitFor(() => program.execute(`return ${VIEW}.state.doc.length === ${what}.length && ${VIEW}.state.doc.toString() === ${what}`), { intervalMs: 500, what: name });
  const editMenu = async (...moves) => {
    await program.pressDesktopKeys(['Alt_L', 'e']);
    for (const move of moves) await program.pressDesktopKeys([move]);
    await program.pressDesktopKeys(['Return']);
  };

  // The status bar's figures of the whole script as counted at open (scenes, lines, pages, words,
  // characters), once the page has them all, to hold the undone script's against.
  const FIGURES = `return document.querySelector('.writer-status__figures')?.textContent ?? ''`;
  const scenes = text.split('\n').filter((line) => line.startsWith('INT. ')).length;
  let opened = '';
  await waitFor(async () => (opened = await program.execute(FIGURES)).includes(`/${scenes} •`) && !opened.includes('Page 1/1 '), {
    intervalMs: 500,
    what: 'the status bar whole',
  });
  await during('replace all', async () => {
    await openSearchPanel(program);
    await setSearchQuery(program, 'the', 'teh');
    await program.execute(`document.querySelector('.cm-search button[name=replaceAll]').click(); return true;`);
    await holds('window.__qwReplaced', 'every "the" replaced');
  });
  await waitForFile(file, text.replace(/the/gi, 'teh'), 'the replace all autosaved');

  // Each new text the editor holds at a frame, counted: one Undo of so large an edit is made in
  // pieces, the window drawing between them.
  const countTexts = `const view = ${VIEW}; const seen = (window.__qwTexts = { count: 0, stop: false }); let last = view.state.doc;
    const frame = () => { if (view.state.doc !== last) { last = view.state.doc; seen.count++; } if (!seen.stop) requestAnimationFrame(frame); };
    requestAnimationFrame(frame); return true;`;
  await during('Edit ▸ Undo', async () => {
    await program.execute(`${VIEW}.focus(); ${countTexts}`);
    await editMenu();
    await holds('window.__qwWhole', 'the whole script back');
    const texts = await program.execute(`window.__qwTexts.stop = true; return window.__qwTexts.count`);
    assert.ok(texts > 1, 'the undo came in one piece, the window drawing none between');
    // Each piece took back the figures its text had; the cursor is back where it was.
    let undone = '';
    await waitFor(async () => (undone = await program.execute(FIGURES)) === opened, { intervalMs: 500, what: `the figures at open (${opened}), not ${undone}` });
  });
  await during('Edit ▸ Redo, a word typed while it goes on', async () => {
    await program.execute(countTexts);
    await editMenu('Down');
    await waitFor(() => program.execute(`return window.__qwTexts.count > 0`), { what: 'the redo under way' });
    await program.pressDesktopKeys(['x']);
    await program.pressDesktopKeys(['y']);
    // Typed once, where the cursor stands after the whole redo.
    await waitFor(
      () =>
        program.execute(`const { doc, selection } = ${VIEW}.state; const at = selection.main.head - 2; const r = window.__qwReplaced;
          return doc.length === r.length + 2 && doc.toString() === r.slice(0, at) + 'xy' + r.slice(at)`),
      { intervalMs: 500, what: 'the replace all back, the word typed once after it' },
    );
    const texts = await program.execute(`window.__qwTexts.stop = true; return window.__qwTexts.count`);
    assert.ok(texts > 3, 'the redo came in one piece, the window drawing none between');
  });
  await during('the word, then the replace all undone with the keys', async () => {
    await program.pressDesktopKeys(['Control_L', 'z']);
    await holds('window.__qwReplaced', 'the word undone');
    await program.pressDesktopKeys(['Control_L', 'z']);
    await holds('window.__qwWhole', 'the replace all undone');
  });
  await waitForFile(file, text, 'the script autosaved whole');
});
