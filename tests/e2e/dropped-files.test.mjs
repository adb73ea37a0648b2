// Files and links dropped onto the window from outside. Real drags come from another X client over
// the desktop's drag protocol (x11_drag.c), as from a file manager or a browser: the engine makes
// the page's drop of them and does what it does with one the page leaves. Files made in the page
// (50 MB of bytes) come as a drop event carrying the engine's own DataTransfer with real File
// objects: the page's handlers read `dataTransfer.files` from it as from the desktop's drop, and
// the engine reads and decodes them as it would those.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { waitFor } from './driver.mjs';
import { oneProgramPerFile, typeText } from './writing.mjs';

const shared = oneProgramPerFile();
const REAL = '/work/shared/real-scripts';
const DOC = "document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc";

// Drops the files onto the start of the editor's line `line` (1-based). Each file is
// [name, base64 bytes] or [name, null, size]: `size` bytes made in the page.
const DROP = `
  const [line, files] = arguments;
  const data = new DataTransfer();
  for (const [name, base64, size] of files) {
    const bytes = base64 === null ? new Uint8Array(size).fill(0x8f) : Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    data.items.add(new File([bytes], name));
  }
  const target = document.querySelectorAll('.writer-pane .cm-content .cm-line')[line - 1];
  const box = target.getBoundingClientRect();
  const event = new DragEvent('drop', { bubbles: true, cancelable: true, clientX: box.left + 1, clientY: box.top + box.height / 2, dataTransfer: data });
  target.dispatchEvent(event);
  return event.defaultPrevented;`;

const SCRIPT = 'INT. HOUSE - DAY\n\nMara waits.';
const notText = (name) => `${name} isn't plain text, so it was not dropped. Scripts from Final Draft, Word or PDF come in through Import.`;

test('a file dropped onto the editor puts in its text only when it is plain text a script can hold, and says why not', async () => {
  const program = await shared.fresh();
  await typeText(program, SCRIPT);
  const start = await program.execute(`return location.href`);
  const written = await program.execute(`return ${DOC}.toString()`);
  const fountain = await readFile(`${REAL}/aw-sc.fountain`);
  const cases = [
    // [what, files, what lands at the start of line 3, what is said]
    ['a real PDF', [['aw-client.pdf', (await readFile(`${REAL}/aw-client.pdf`)).toString('base64')]], '', notText('aw-client.pdf')],
    ['a real Final Draft file', [['aw-note.fdx', (await readFile(`${REAL}/aw-note.fdx`)).toString('base64')]], '', notText('aw-note.fdx')],
    ['text in a single-byte code page', [['cafe.fountain', Buffer.from('CAF\xc9\n', 'latin1').toString('base64')]], '', notText('cafe.fountain')],
    ['50 MB of binary', [['disk.img', null, 50 << 20]], '', 'disk.img is too large to be a script (over 16 MB), so it was not dropped.'],
    ['a real Fountain script', [['aw-sc.fountain', fountain.toString('base64')]], fountain.toString('utf8'), null],
  ];
  for (const [what, files, lands, said] of cases) {
    const before = await program.execute(`return ${DOC}.toString()`);
    assert.equal(await program.execute(DROP, [3, files]), true, `${what}: the drop is the page's`);
    // The start of line 3, the blank line the editor keeps after a heading.
    const at = before.indexOf('\n\n') + 2;
    // The editor starts a line of its own after a text that ends without one, as after a paste.
    await waitFor(
      () =>
        program.execute(
          `const doc = ${DOC}.toString();
           const [head, lands, tail, said] = arguments;
           return doc.startsWith(head + lands) && doc.endsWith(tail) && doc.length <= head.length + lands.length + 1 + tail.length &&
             (document.querySelector('.writer-readonly-notice__reason')?.textContent ?? null) === said`,
          [before.slice(0, at), lands, before.slice(at), said],
        ),
      { what: `${what}: ${said ?? 'its text'}`, timeoutMs: 20_000 },
    );
    assert.equal(await program.execute(`return location.href`), start, what);
  }
  assert.notEqual(written, await program.execute(`return ${DOC}.toString()`));
});

const run = promisify(execFile);

/** The drag helper, built once for this file. */
const dragHelper = (async () => {
  const helper = path.join(await mkdtemp(path.join(os.tmpdir(), 'qw-drag-')), 'qw-x11-drag');
  await run('cc', ['-O2', '-o', helper, fileURLToPath(new URL('./x11_drag.c', import.meta.url)), '-lX11']);
  return helper;
})();

/** Drags `data` of `type` from outside onto the middle of the element `selector`; answers "taken" or "refused". */
async function dragOnto(program, selector, type, data) {
  const { x, y, height } = await program.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(box.left + Math.min(20, box.width / 2)), y: Math.round(box.top + box.height / 2), height: window.innerHeight };`,
    [selector],
  );
  const { stdout } = await run(await dragHelper, [String(program.pid), String(x), String(y), String(height), type, data], { timeout: 90_000 });
  return stdout.trim();
}

test('real drags from outside: a file onto the editor is said, never put in as its address; text goes in; nothing dropped anywhere else moves the page', async () => {
  const program = await shared.fresh();
  await typeText(program, SCRIPT);
  const start = await program.execute(`return location.href`);
  const uri = (name) => `${pathToFileURL(path.join(REAL, name)).href}\r\n`;
  const line3 = '.writer-pane .cm-content .cm-line:nth-child(3)';

  // This engine hides a file from the desktop from the page, and would put its address in itself.
  const typed = await program.execute(`return ${DOC}.toString()`);
  for (const name of ['aw-client.pdf', 'aw-sc.fountain']) {
    assert.equal(await dragOnto(program, line3, 'text/uri-list', uri(name)), 'taken', name);
    const open = 'Open a script with Open…, or bring one in from another program with Import.';
    const said = [`${name} was not dropped. ${open}`, `Nothing was dropped. ${open}`];
    await waitFor(() => program.execute(`return document.querySelector('.writer-readonly-notice__reason')?.textContent`).then((t) => said.includes(t)), {
      what: `${name} said`,
      timeoutMs: 20_000,
    });
    assert.equal(await program.execute(`return ${DOC}.toString()`), typed, name);
    await program.pressKeys(['\uE013']); // Up: the note goes with the cursor's move
    await waitFor(() => program.execute(`return document.querySelector('.writer-readonly-notice__reason') === null`), { what: 'the note gone' });
  }
  // Text and links dragged in are the editor's own drop.
  assert.equal(await dragOnto(program, line3, 'text/plain', 'EXT. ROOF - NIGHT\n\n'), 'taken');
  await waitFor(() => program.execute(`return ${DOC}.toString()`).then((text) => text.includes('EXT. ROOF - NIGHT') && text.endsWith('Mara waits.')), {
    what: 'the text dropped',
    timeoutMs: 20_000,
  });

  const written = await program.execute(`return ${DOC}.toString()`);
  for (const [what, type, data] of [
    ['a link', 'text/uri-list', 'https://example.com/page\r\n'],
    ['a file', 'text/uri-list', uri('aw-sc.fountain')],
    ['text', 'text/plain', 'INT. ELSEWHERE'],
  ]) {
    assert.equal(await dragOnto(program, '.writer-autosave', type, data), 'refused', what);
    assert.equal(await program.execute(`return location.href`), start, what);
  }
  assert.equal(await program.execute(`return ${DOC}.toString()`), written);
});

const CAST_SCRIPT = 'INT. HOUSE - DAY\n\nMara waits.\n\nMARA\nHello.\n';

/** The script, the page's address and every form field's value: what a drop must leave as it was. */
const STATE = `return { script: ${DOC}.toString(), at: location.href,
  fields: [...document.querySelectorAll('input, textarea')].filter((f) => f.type !== 'file' && f.type !== 'checkbox').map((f) => f.value) }`;

test('real drags onto Read, the scene list, the cast and locations sheets and their forms: nothing moves the page or changes the script; a field takes text and links, never a file as its address', async () => {
  const program = await shared.fresh();
  await program.execute(`const view = ${DOC.replace('.state.doc', '')}; view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } })`, [CAST_SCRIPT]);
  const file = `${pathToFileURL(path.join(REAL, 'aw-sc.fountain')).href}\r\n`;
  const drags = [
    ['a file', 'text/uri-list', file],
    ['a link', 'text/uri-list', 'https://example.com/page\r\n'],
    ['text', 'text/plain', 'INT. ELSEWHERE'],
  ];
  const mode = async (label, probe) => {
    await program.execute(`[...document.querySelectorAll('.writer-pane__tabs button')].find((b) => b.textContent.trim() === arguments[0]).click()`, [label]);
    await waitFor(() => program.execute(`return !!document.querySelector(arguments[0])`, [probe]), { what: `${label} shown` });
  };
  const open = async (label, probe) => {
    await program.click(await program.find(`[aria-label="${label}"]`));
    await waitFor(() => program.execute(`return !!document.querySelector(arguments[0])`, [probe]), { what: label });
  };
  const places = [
    ['the scene list', () => mode('Write', '.writer-scenes__row'), '.writer-scenes__row'],
    ['Read', () => mode('Read', '.writer-read__sheet'), '.writer-read__sheet'],
    ['the cast sheet', () => mode('Cast', '#cast-MARA'), '#cast-MARA'],
    ['the cast form', () => open('Edit MARA profile', '.writer-form .writer-form__input'), '.writer-form .writer-form__input'],
    ['the locations sheet', async () => {
      await program.pressKeys(['\uE00C']);
      await mode('Locations', '.writer-pane__locations-layer .writer-card');
    }, '.writer-pane__locations-layer .writer-card'],
    ['the location form', () => open('Edit HOUSE details', '.writer-form .writer-form__input'), '.writer-form textarea, .writer-form .writer-form__input'],
  ];
  for (const [where, show, selector] of places) {
    await show();
    const form = where.endsWith('form');
    for (const [what, type, data] of drags) {
      const before = await program.execute(STATE);
      const answer = await dragOnto(program, selector, type, data);
      const lands = form && what !== 'a file' ? data.trim() : null;
      if (lands === null) await new Promise((resolve) => setTimeout(resolve, 500)); // what the engine would type comes at once
      // Over a field the drop is offered (a link lands there); the file is refused at the drop.
      assert.equal(answer, form ? 'taken' : 'refused', `${what} onto ${where}`);
      const after = await waitFor(async () => {
        const now = await program.execute(STATE);
        return (lands === null || now.fields.some((value) => value.includes(lands))) && now;
      }, { what: `${what} onto ${where}`, timeoutMs: 20_000 });
      assert.equal(after.at, before.at, `${what} onto ${where}: the page`);
      assert.equal(after.script, before.script, `${what} onto ${where}: the script`);
      if (lands === null) assert.deepEqual(after.fields, before.fields, `${what} onto ${where}: the fields`);
      assert.ok(after.fields.every((value) => !value.includes('file:')), `${what} onto ${where}: ${after.fields}`);
    }
  }
});
