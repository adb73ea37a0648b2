// The largest script the program opens (just under the file commands' 16 MiB), read as pages in
// the real window: the switch to Read keeps the window drawing frames while the pages come, the
// whole script stands as pages (the sheets near the view as elements, the rest as gaps of their
// height), and a jump from the scene list to the last scene shows its heading and the script's end.
// Its exports go to the native side in pieces and are written whole, the PDF with every page. A large copy and cut reach
// the desktop's clipboard whole, read from outside the program, and a cut pasted back restores it.
// Text another program puts on the clipboard pastes whole, with the keys and from the Edit menu.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { HANG_MS, KEY, freshHome, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { countExportWorkers, exportWorkersSeen } from './exportWorkers.mjs';
import { focusEditorEnd, noticeWith, openSearchPanel, runFileMenu, startWithDialogs, typeText } from './writing.mjs';

const running = programsStoppedAtEnd();

const BYTES = 16 * 1024 * 1024 - 64 * 1024;
const run = promisify(execFile);

const pierScene = (n) =>
  `EXT. PIER ${n} - DAWN\n\nGulls wheel over the pier while the nets are hauled in, one after another, for scene ${n}.\n\nIDA\nWe sail when the tide turns, not a minute later.\n\n`;

/** Numbered scenes up to `bytes` of UTF-8, the last one followed by THE END. */
function scriptOfBytes(bytes, sceneOf = pierScene) {
  const parts = ['Title: Pages Enough\n\n'];
  let length = parts[0].length;
  let scenes = 0;
  for (;;) {
    const n = scenes + 1;
    const part = sceneOf(n);
    if (length + Buffer.byteLength(part) + 16 > bytes) break;
    parts.push(part);
    length += Buffer.byteLength(part);
    scenes = n;
  }
  parts.push('> THE END <\n');
  return { text: parts.join(''), scenes };
}

const inPage = (program, check, what) => waitFor(() => program.execute(`return Boolean(${check})`), { intervalMs: 250, what });

test('the 16 MiB script reads as pages: frames keep coming, every page stands, the last scene and the end show', async () => {
  const { text, scenes } = scriptOfBytes(BYTES);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);

  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');
  await inPage(program, `document.querySelector('nav[aria-label=Scenes] .writer-scenes__row')?.getAttribute('aria-setsize') === '${scenes}'`, 'the scene list');
  const pages = await waitFor(
    () => program.execute(`return Number(/Page \\d+\\/(\\d+)/.exec(document.querySelector('.writer-status__figures')?.textContent ?? '')?.[1] ?? 0)`),
    { what: 'the page count in the status bar' },
  );
  assert.ok(pages > 10000, `${pages} pages`);

  // Frames drawn while the read view says it is busy: the pages come without holding the window.
  await program.execute(`
    const seen = (window.__qwRead = { framesWhileBusy: 0, stop: false });
    const frame = () => {
      if (document.querySelector('.writer-read[aria-busy=true]')) seen.framesWhileBusy++;
      if (!seen.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    [...document.querySelectorAll('.writer-pane__tab')].find((tab) => tab.textContent.trim() === 'Read').click();
    return true;`);
  await inPage(program, `document.querySelector('.writer-read[aria-busy=false] .writer-read__run')`, 'the read view');
  const framesWhileBusy = await program.execute(`window.__qwRead.stop = true; return window.__qwRead.framesWhileBusy`);
  assert.ok(framesWhileBusy > 0, 'no frame was drawn while the read view was busy');

  // Every page stands, most as gaps: sheets as elements and the sheets the gaps stand for add up.
  const [elements, inGaps, first] = await program.execute(`
    const body = document.querySelector('.writer-read__body');
    const sheets = body.querySelectorAll(':scope > .writer-read__sheet');
    const gaps = [...body.querySelectorAll(':scope > .writer-read__gap')].map((gap) => Number(gap.style.getPropertyValue('--sheets')));
    return [sheets.length, gaps.reduce((sum, n) => sum + n, 0), sheets[0].querySelector('.writer-read__run')?.textContent ?? ''];`);
  assert.equal(elements + inGaps, pages + 1, `${elements} sheets and ${inGaps} in gaps for a title page and ${pages} pages`);
  assert.ok(elements < 500, `${elements} sheets are elements`);
  assert.equal(first, 'Pages Enough');

  // The last scene from the scene list: its heading at the top of the view, the end below it.
  await program.execute(`const rail = document.querySelector('nav[aria-label=Scenes]'); rail.scrollTop = rail.scrollHeight; return true;`);
  await inPage(program, `document.querySelector('nav[aria-label=Scenes] li[data-index="${scenes - 1}"]')`, 'the last scene in the list');
  await program.execute(`document.querySelector('nav[aria-label=Scenes] li[data-index="${scenes - 1}"] .writer-scenes__scene').click(); return true;`);
  const heading = `EXT. PIER ${scenes} - DAWN`;
  await inPage(
    program,
    `(() => {
      const body = document.querySelector('.writer-read__body');
      const run = [...body.querySelectorAll('.writer-read__run')].find((r) => r.textContent === ${JSON.stringify(heading)});
      if (!run) return false;
      const top = run.getBoundingClientRect().top - body.getBoundingClientRect().top;
      return top >= 0 && top < body.clientHeight / 2;
    })()`,
    'the last scene at the top of the read view',
  );
  const end = await program.execute(`return [...document.querySelectorAll('.writer-read__run')].some((r) => r.textContent === 'THE END')`);
  assert.ok(end, 'THE END is drawn below the last scene');
});

test('the 16 MiB script exported to Fountain, Final Draft and PDF: each file is written whole, the Fountain copy equal to the script, the PDF every page', async () => {
  // Characters of one to four bytes, so a piece's cut falls inside some of them.
  const { text } = scriptOfBytes(BYTES, (n) => `INT. CAF\u00c9 ${n} \u2014 NIGHT\n\nMara pours the na\u00efve wine \u{1F377} for scene ${n}.\n\nIDA\n\u00bfOtra vez? \u2014 Not a minute later.\n\n`);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);
  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');

  const out = await mkdtemp(path.join(tmpdir(), 'qw-largest-export-'));
  // Waits for the notice that `file` is exported for as long as the notice says it is being made
  // (`working`): an export started before the script's first parse waits for it, which on a busy
  // machine takes minutes. A notice that says neither for HANG_MS fails the check.
  const exported = async (item, file, whole, working = null) => {
    const target = path.join(out, file);
    await program.answerDialogs(`accept ${target}`);
    await program.execute(`[...document.querySelectorAll('[role=menubar] [role=menuitem]')].find((e) => e.textContent.trim() === 'File').click(); return true;`);
    for (const name of ['Export', item]) {
      await waitFor(
        () => program.execute(`const item = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((e) => e.textContent.trim() === arguments[0] || e.querySelector('.writer-menu__label')?.textContent === arguments[0]);
          if (item) item.click();
          return Boolean(item);`, [name]),
        { what: `the menu item ${name}` },
      );
    }
    let saidWorking = false;
    let lastWorking = Date.now();
    for (;;) {
      const notice = await program.execute(`return [...document.querySelectorAll('[role=status], [role=alert]')].map((e) => e.textContent).join(' | ')`);
      if (notice.includes(`Exported ${file}`)) break;
      if (working !== null && notice.includes(working)) {
        saidWorking = true;
        lastWorking = Date.now();
      } else if (Date.now() - lastWorking > HANG_MS) {
        assert.fail(`the notice that ${file} is exported never came; the notice says: ${notice || 'nothing'}`);
      }
      await sleep(250);
    }
    if (working !== null) assert.ok(saidWorking, `the notice says "${working}" while ${file} is made`);
    assert.ok(existsSync(target), `${file} written`);
    const bytes = await readFile(target);
    whole(bytes);
    return bytes;
  };

  await exported('Fountain', 'copy.fountain', (bytes) => assert.ok(bytes.equals(Buffer.from(text)), 'the Fountain copy is the script byte for byte'));
  // Made from the editor's parse, which may not be in yet: the export waits for it, saying it works.
  await exported('Final Draft (.fdx)', 'copy.fdx', (bytes) => {
    assert.ok(bytes.length > 16 * 1024 * 1024, `${bytes.length} bytes: more than a script, so it went in pieces`);
    const xml = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    assert.match(xml, /^<\?xml[^]*<\/FinalDraft>\s*$/);
    assert.ok(xml.includes('Mara pours the na\u00efve wine \u{1F377} for scene 1.'), 'the first action, its characters whole');
  }, 'Exporting the Final Draft file');

  // The PDF: a title page and every page the status bar counts, the first scene on the first
  // page after the title, the end on the last. Until the script's figures arrive the bar counts one page.
  const pages = await waitFor(
    () =>
      program
        .execute(`return Number(/Page \\d+\\/(\\d+)/.exec(document.querySelector('.writer-status__figures')?.textContent ?? '')?.[1] ?? 0)`)
        .then((count) => (count > 1 ? count : 0)),
    { what: 'the page count in the status bar' },
  );
  await exported('PDF', 'copy.pdf', () => {}, 'Exporting the PDF');
  const pdf = path.join(out, 'copy.pdf');
  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]), pages + 1, `a title page and ${pages} pages`);
  const pageText = async (n) => (await run('pdftotext', ['-enc', 'UTF-8', '-f', String(n), '-l', String(n), pdf, '-'])).stdout;
  assert.match(await pageText(1), /Pages Enough/);
  assert.match(await pageText(2), /INT\. CAF\u00c9 1 \u2014 NIGHT[^]*Mara pours the na\u00efve wine/);
  assert.match(await pageText(pages + 1), /THE END/);
});

test('export clicks while an export runs (120 pages): every save dialog comes, the same PDF is made once, never two export workers at once', async () => {
  const { text } = scriptOfBytes(150 * 1024);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);
  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');
  // The export workers started and the most alive at once, counted as the page makes and ends them.
  await countExportWorkers(program);

  const out = await mkdtemp(path.join(tmpdir(), 'qw-export-clicks-'));
  const files = ['one.pdf', 'two.pdf', 'three.pdf', 'four.fdx'];
  await program.answerDialogs(...files.map((file) => `accept ${path.join(out, file)}`));
  // Each click opens File ▸ Export and picks its item in one go, so all four land while the first PDF is made.
  for (const item of ['PDF', 'PDF', 'PDF', 'Final Draft (.fdx)']) {
    await program.execute(`
      const pick = (name) => [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((e) => e.textContent.trim() === name || e.querySelector('.writer-menu__label')?.textContent === name);
      [...document.querySelectorAll('[role=menubar] [role=menuitem]')].find((e) => e.textContent.trim() === 'File').click();
      pick('Export').click();
      pick(arguments[0]).click();
      return true;`, [item]);
  }
  await waitFor(() => files.every((file) => existsSync(path.join(out, file))), { intervalMs: 250, what: 'every export written' });
  await waitFor(
    () => program.execute(`return [...document.querySelectorAll('[role=status]')].some((e) => e.textContent.includes('Exported four.fdx'))`),
    { intervalMs: 250, what: 'the last notice' },
  );
  const seen = await exportWorkersSeen(program);
  assert.equal(seen.most, 1, `export workers alive at once: ${JSON.stringify(seen)}`);
  assert.equal(seen.live, 0);
  // A PDF click while the same file was under way took that file: at most one PDF worker a click.
  assert.ok(seen.started <= 4, `export workers started: ${seen.started}`);
  const pdfText = async (file) => (await run('pdftotext', ['-enc', 'UTF-8', path.join(out, file), '-'], { maxBuffer: 64 * 1024 * 1024 })).stdout;
  const [one, two, three] = await Promise.all(['one.pdf', 'two.pdf', 'three.pdf'].map(pdfText));
  assert.ok(one === two && two === three && one.includes('THE END'), 'the three PDFs hold the same text');
  const fdx = await readFile(path.join(out, 'four.fdx'));
  const { stdout: info } = await run('pdfinfo', [path.join(out, 'one.pdf')]);
  assert.ok(Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]) > 100, info);
  assert.match(fdx.toString('utf8'), /^<\?xml[^]*EXT\. PIER 1 - DAWN[^]*<\/FinalDraft>\s*$/);
});

test('keys typed while a long script\'s PDF is made go into the editor at once, and the file holds the script as it was at the click', async () => {
  const { text } = scriptOfBytes(2 * 1024 * 1024);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);
  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');
  // The editor's parse is in: the export borrows its tokens.
  await inPage(program, `/Page \\d+\\/\\d+/.test(document.querySelector('.writer-status__figures')?.textContent ?? '')`, 'the figures');
  await focusEditorEnd(program);
  const out = await mkdtemp(path.join(tmpdir(), 'qw-typed-export-'));
  const file = path.join(out, 'at the click.pdf');
  await program.answerDialogs(`accept ${file}`);
  await runFileMenu(program, 'Export', 'PDF');
  await noticeWith(program, 'Exporting the PDF');
  await typeText(program, 'ZQX');
  const doc = `document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc`;
  await inPage(program, `${doc}.toString().endsWith('ZQX')`, 'the keys in the editor');
  assert.equal(existsSync(file), false, 'the keys waited for the PDF');
  await noticeWith(program, 'Exported at the click.pdf');
  const printed = (await run('pdftotext', ['-enc', 'UTF-8', file, '-'], { maxBuffer: 256 * 1024 * 1024 })).stdout;
  assert.ok(printed.includes('THE END'), 'the PDF holds the whole script');
  assert.ok(!printed.includes('ZQX'), 'the PDF holds the keys typed after the click');
  assert.equal(await program.execute(`return ${doc}.toString()`), `${text}ZQX`);
});

test('a long script exported straight after typing, before its parse after the pause: the PDF holds the typed text, made from that parse rather than parsed again', async () => {
  const { text } = scriptOfBytes(2 * 1024 * 1024);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);
  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');
  // The parse at the open is in (its scenes counted), so the one after the typing is the next.
  await inPage(program, `/Scene \\d+\\/[1-9]/.test(document.querySelector('.writer-status__figures')?.textContent ?? '')`, 'the figures');
  await countExportWorkers(program);
  // Focused at the end from the page: on a loaded machine a click on the editor was intercepted.
  await program.execute(`const v = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
    v.dispatch({ selection: { anchor: v.state.doc.length }, scrollIntoView: true }); v.focus(); return true;`);
  const out = await mkdtemp(path.join(tmpdir(), 'qw-typed-then-export-'));
  const file = path.join(out, 'just typed.pdf');
  await program.answerDialogs(`accept ${file}`);
  await typeText(program, 'ZQX');
  const doc = `document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc`;
  await inPage(program, `${doc}.toString().endsWith('ZQX')`, 'the keys in the editor');
  await runFileMenu(program, 'Export', 'PDF');
  // The parse after the pause, then the file: minutes on a loaded machine.
  const exported = `return [...document.querySelectorAll('[role=status], [role=alert]')].some((e) => e.textContent.includes('Exported just typed.pdf'))`;
  await waitFor(() => program.execute(exported), { timeoutMs: 600000, intervalMs: 500, what: 'the PDF exported' });
  const printed = (await run('pdftotext', ['-enc', 'UTF-8', file, '-'], { maxBuffer: 256 * 1024 * 1024 })).stdout;
  assert.ok(printed.includes('THE END'), 'the PDF holds the whole script');
  assert.ok(printed.includes('ZQX'), 'the PDF holds the keys typed before the click');
  const seen = await exportWorkersSeen(program);
  assert.deepEqual([seen.started, seen.lent], [1, [true]], 'one export worker, given the editor\'s parse of the typed text');
});

/** The small outside program on the X clipboard (x11_clipboard.c), built once. */
const clipboardTool = (() => {
  let built = null;
  return () => {
    if (!built) {
      built = path.join(tmpdir(), `qw-x11-clipboard-${process.pid}`);
      execFileSync('cc', ['-O2', '-o', built, path.join(import.meta.dirname, 'x11_clipboard.c'), '-lX11']);
    }
    return built;
  };
})();

/** What another program pasting from the X clipboard gets now, or null when nothing is offered. */
const clipboardReader = () =>
  new Promise((resolve) =>
    execFile(clipboardTool(), { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024, timeout: 60000 }, (error, stdout) => resolve(error ? null : stdout)),
  );

/** Another program offering `text` on the X clipboard (a long one in increments) until it is ended or replaced. */
async function offeredByAnotherProgram(text) {
  const file = path.join(await mkdtemp(path.join(tmpdir(), 'qw-offered-')), 'clipboard.txt');
  await writeFile(file, text);
  const server = spawn(clipboardTool(), ['serve', file], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    server.stdout.once('data', resolve);
    server.once('exit', (code) => reject(new Error(`the clipboard's other program ended with ${code}`)));
  });
  return { stop: () => server.kill() };
}

test('a large copy and cut reach the desktop clipboard whole, and the cut pasted back gives the script again', async () => {
  const { text } = scriptOfBytes(3 * 1024 * 1024, (n) => `INT. CAF\u00c9 ${n} \u2014 NIGHT\n\nMara pours the na\u00efve wine \u{1F377} for scene ${n}.\n\n`);
  const bytes = Buffer.from(text);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Clipped.fountain');
  const program = await startWithDialogs(running, folders);
  const view = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
  await inPage(program, `${view}?.state.doc.length === ${text.length}`, 'the script in the editor');
  const onClipboard = async (what) => {
    let last = null;
    await waitFor(async () => (last = await clipboardReader())?.equals(bytes) ?? false, { intervalMs: 500, what }).catch(() => {
      assert.fail(`${what}: the clipboard holds ${last === null ? 'nothing' : `${last.length} bytes, not the ${bytes.length} of the script`}`);
    });
  };

  await program.execute(`${view}.focus(); ${view}.dispatch({ selection: { anchor: 0 } }); return true;`);
  await program.pressKeys([KEY.control, 'a']);
  await inPage(program, `${view}.state.selection.main.to - ${view}.state.selection.main.from === ${text.length}`, 'the whole script selected');
  await program.pressKeys([KEY.control, 'c']);
  await onClipboard('the copy on the clipboard');
  assert.equal(await program.execute(`return ${view}.state.doc.length`), text.length, 'a copy leaves the script as it was');

  // Something else on the clipboard first, so the cut's copy is seen arriving.
  await program.execute(`${view}.dispatch({ selection: { anchor: 0, head: 5 } }); return true;`);
  await program.pressKeys([KEY.control, 'c']);
  await waitFor(async () => (await clipboardReader())?.toString() === text.slice(0, 5), { intervalMs: 250, what: 'a small copy on the clipboard' });
  await program.pressKeys([KEY.control, 'a']);
  await inPage(program, `${view}.state.selection.main.to - ${view}.state.selection.main.from === ${text.length}`, 'the whole script selected again');
  await program.pressKeys([KEY.control, 'x']);
  await inPage(program, `${view}.state.doc.length === 0`, 'the script cut');
  await onClipboard('the cut on the clipboard');

  await program.pressKeys([KEY.control, 'v']);
  await inPage(program, `${view}.state.doc.length === ${text.length}`, 'the script pasted back');
  assert.ok(await program.execute(`return ${view}.state.doc.toString() === arguments[0]`, [text]), 'the pasted text is the script');
});

test('text another program put on the clipboard pastes whole with Ctrl+V and from the Edit menu, and undoes in one step; a small one too, also into the find box', async () => {
  const small = 'Title: Pasted Into\n\nINT. HALL - DAY\n\n';
  const { text } = scriptOfBytes(3 * 1024 * 1024, (n) => `EXT. MUELLE ${n} \u2014 ALBA\n\nIda mira el mar, \u00bfy t\u00fa? \u{1F30A} escena ${n}.\n\n`);
  const folders = await freshHome();
  await setLastScript(folders, small, 'Pasted Into.fountain');
  const program = await startWithDialogs(running, folders);
  const view = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
  await inPage(program, `${view}?.state.doc.length === ${small.length}`, 'the script in the editor');
  const atEnd = () => program.execute(`${view}.focus(); ${view}.dispatch({ selection: { anchor: ${view}.state.doc.length } }); return true;`);
  const pastedWhole = async (what) => {
    await inPage(program, `${view}.state.doc.length === ${small.length + text.length}`, what);
    assert.ok(await program.execute(`return ${view}.state.doc.toString() === arguments[0]`, [small + text]), `${what}: the text pasted is the clipboard's`);
  };
  const undoneInOneStep = async () => {
    await program.pressKeys([KEY.control, 'z']);
    await inPage(program, `${view}.state.doc.toString() === ${JSON.stringify(small)}`, 'the paste undone in one step');
  };

  const large = await offeredByAnotherProgram(text);
  try {
    await atEnd();
    await program.pressKeys([KEY.control, 'v']);
    await pastedWhole('the paste with Ctrl+V');
    await undoneInOneStep();

    await atEnd();
    // The native menu, as the writer opens it from the keyboard: Edit, then Paste.
    await program.pressDesktopKeys(['Alt_L', 'e']);
    await program.pressDesktopKeys(['p']);
    await pastedWhole('the paste from the Edit menu');
    await undoneInOneStep();
  } finally {
    large.stop();
  }

  const line = 'BEN\nHello \u2014 again \u{1F44B}\n';
  const short = await offeredByAnotherProgram(line);
  try {
    await atEnd();
    await program.pressKeys([KEY.control, 'v']);
    await inPage(program, `${view}.state.doc.toString() === ${JSON.stringify(small + line)}`, 'the small paste');
    // The find box keeps the engine's own paste, its line break as the field takes it.
    await openSearchPanel(program);
    await program.execute(`document.querySelector('.cm-search input[name=search]').focus(); return true;`);
    await program.pressKeys([KEY.control, 'v']);
    await inPage(program, `document.querySelector('.cm-search input[name=search]').value.includes('Hello \u2014 again \u{1F44B}')`, 'the paste in the find box');
    assert.equal(await program.execute(`return ${view}.state.doc.toString()`), small + line, 'the editor is left as it was');
  } finally {
    short.stop();
  }
});
