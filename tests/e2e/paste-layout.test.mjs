// A script pasted into an empty window: the scene list takes its room in the frame the pasted text
// first shows, not seconds later when the parse is in, so the text never moves under a pointer
// that is about to click it. The window's own Edit menu: a paste undone and redone, and a whole
// real script selected, cut and brought back.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { Program, freshHome, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { focusEditorEnd } from './writing.mjs';

const running = programsStoppedAtEnd();

const REAL_SCRIPT = process.env.QW_REAL_SCRIPT ?? '/work/shared/real-scripts/aw-my_living_memory.fountain';

test('the text column does not move after a pasted script has shown', async () => {
  const program = await Program.start();
  running.add(program);
  try {
    const script = await readFile(REAL_SCRIPT, 'utf8');
    await focusEditorEnd(program);
    // Every frame from here on: the text column's left edge and width, and the text's length.
    await program.execute(`
      const content = document.querySelector('.writer-pane .cm-content');
      window.__qwColumn = [];
      const watch = () => {
        const box = content.getBoundingClientRect();
        window.__qwColumn.push({ length: content.cmTile.root.view.state.doc.length, left: box.left, width: box.width });
        if (!window.__qwColumnStop) requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);`);
    // The empty window's own frame first, so the frame the paste shows in has one before it.
    await waitFor(() => program.execute(`return window.__qwColumn.length > 0`), { what: 'a frame of the empty window' });
    // A paste as the clipboard hands it to the editor.
    await program.execute(`
      const data = new DataTransfer();
      data.setData('text/plain', arguments[0]);
      document.querySelector('.writer-pane .cm-content')
        .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`, [script]);
    await waitFor(() => program.execute(`return document.querySelector('.writer-scenes__heading') !== null`), {
      what: 'the scene list with the parsed scenes',
    });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const frames = await program.execute(`window.__qwColumnStop = true; return window.__qwColumn;`);

    const shown = frames.findIndex((frame) => frame.length > 0);
    assert.ok(shown > 0, 'the empty window was watched before the paste');
    const [first] = frames;
    const { left, width } = frames[shown];
    assert.ok(left > first.left + 50, `the scene list took its room as the paste showed (${first.left} → ${left})`);
    const moved = frames.slice(shown).filter((frame) => frame.left !== left || frame.width !== width);
    assert.deepEqual(moved, [], `the column stayed at ${left}, ${width} px over ${frames.length - shown} frames`);
  } finally {
    await program.stop();
    running.delete(program);
  }
});

test('a paste undone with the keys comes back with Edit ▸ Redo in the window’s menu, and goes and comes again with Edit ▸ Undo and Redo', async () => {
  const program = await running.start();
  const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
  const pasted = '\n\nINT. HARBOUR - NIGHT\n\nMara waits by the ferry.\n';
  await focusEditorEnd(program);
  const before = await program.execute(`return ${VIEW}.state.doc.toString()`);
  // The editor's own paste, as the clipboard hands it over.
  await program.execute(`
    const data = new DataTransfer();
    data.setData('text/plain', arguments[0]);
    document.querySelector('.writer-pane .cm-content')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`, [pasted]);
  const holds = (expected, what) => waitFor(() => program.execute(`return ${VIEW}.state.doc.toString() === arguments[0]`, [expected]), { timeoutMs: 15000, what });
  await holds(before + pasted, 'the paste in the editor');
  // Keys on the window, as the writer presses them; the Edit menu opened from the keyboard,
  // Undo its first item, Redo the second.
  const editMenu = async (...moves) => {
    await program.pressDesktopKeys(['Alt_L', 'e']);
    for (const move of moves) await program.pressDesktopKeys([move]);
    await program.pressDesktopKeys(['Return']);
  };
  await program.pressDesktopKeys(['Control_L', 'z']);
  await holds(before, 'the paste undone with Ctrl+Z');
  await editMenu('Down');
  await holds(before + pasted, 'the paste back after Edit ▸ Redo');
  await editMenu();
  await holds(before, 'the paste undone with Edit ▸ Undo');
  await editMenu('Down');
  await holds(before + pasted, 'the paste back after Edit ▸ Redo, again');
  assert.equal(await program.execute(`return document.activeElement === document.querySelector('.writer-pane .cm-content')`), true, 'the editor keeps the focus');
});

test('Edit ▸ Select All in the window’s menu selects the whole of a real script, longer than the editor draws; Cut and Undo from the same menu take it and bring it back', async () => {
  // With the line ends the editor keeps, so the text can be compared whole.
  const script = (await readFile(REAL_SCRIPT, 'utf8')).replace(/\r\n?/g, '\n');
  const folders = await freshHome();
  await setLastScript(folders, script, 'Real.fountain');
  const program = await running.start({ folders });
  const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
  await waitFor(() => program.execute(`return ${VIEW}?.state.doc.toString() === arguments[0]`, [script]), { what: 'the real script in the editor' });
  await program.execute(`${VIEW}.dispatch({ selection: { anchor: 0 }, scrollIntoView: true }); ${VIEW}.focus(); return true;`);
  assert.ok(await program.execute(`return ${VIEW}.viewport.to < ${VIEW}.state.doc.length`), 'the editor draws only part of the script');
  const holds = (check, what) => waitFor(() => program.execute(`return ${check}`), { timeoutMs: 15000, what });
  await program.pressDesktopKeys(['Alt_L', 'e']);
  await program.pressDesktopKeys(['a']);
  await holds(`${VIEW}.state.selection.main.from === 0 && ${VIEW}.state.selection.main.to === ${VIEW}.state.doc.length`, 'the whole script selected');
  await program.pressDesktopKeys(['Alt_L', 'e']);
  await program.pressDesktopKeys(['t']);
  await holds(`${VIEW}.state.doc.length === 0`, 'the whole script cut');
  await program.pressDesktopKeys(['Alt_L', 'e']);
  await program.pressDesktopKeys(['Return']);
  await waitFor(() => program.execute(`return ${VIEW}.state.doc.toString() === arguments[0]`, [script]), { timeoutMs: 15000, what: 'the script whole after Edit ▸ Undo' });
});
