// The spelling check in the real window: a misspelt word in the script is underlined with a wavy
// line in the theme's spelling colour, in a dark and in a light theme, as this engine draws it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Program, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, focusEditorEnd, saveScreenshot, typeText } from './writing.mjs';

const running = programsStoppedAtEnd();

/** The spelling marks as drawn: each word and the underline its computed style asks for. */
function marks(program) {
  return program.execute(`
    const shell = document.querySelector('.writer-cm6-shell');
    const probe = document.createElement('span');
    probe.style.color = getComputedStyle(shell).getPropertyValue('--writer-editor-spelling');
    shell.append(probe);
    const spelling = getComputedStyle(probe).color;
    probe.remove();
    return [...document.querySelectorAll('.cm-content .writer-proofreading-spelling')].map((mark) => {
      const style = getComputedStyle(mark);
      return {
        word: mark.textContent,
        line: style.textDecorationLine,
        style: style.textDecorationStyle,
        color: style.textDecorationColor,
        spelling,
      };
    });`);
}

async function chooseFromView(program, ...path) {
  await clickNamed(program, '[role="menuitem"]', 'View');
  for (const label of path) await clickNamed(program, '[role^="menuitem"]', label);
}

test('misspelt words carry a wavy underline in the spelling colour of a dark and a light theme', async () => {
  const program = await Program.start();
  running.add(program);
  try {
    await focusEditorEnd(program);
    await typeText(program, 'INT. KITCHEN - NIGHT\n\nMara pours cofee and smiels.');
    await chooseFromView(program, 'Check spelling');
    // The checker loads on first use; the marks come when its first check ends.
    const words = async () => (await marks(program)).map((mark) => mark.word).sort();
    await waitFor(async () => (await words()).length === 2, { what: 'two spelling marks' });
    assert.deepEqual(await words(), ['cofee', 'smiels']);

    for (const [theme, colour] of [
      ['Quor Dark', 'rgb(96, 165, 250)'],
      ['Daylight', 'rgb(29, 78, 216)'],
    ]) {
      if (theme !== 'Quor Dark') await chooseFromView(program, 'Editor theme', theme);
      const drawn = await waitFor(
        async () => {
          const now = await marks(program);
          return now.length === 2 && now.every((mark) => mark.color === colour) && now;
        },
        { what: `the marks in ${theme}'s colour` },
      );
      for (const mark of drawn) {
        assert.deepEqual(
          { line: mark.line, style: mark.style, color: mark.color },
          { line: 'underline', style: 'wavy', color: mark.spelling },
          `${mark.word} in ${theme}`,
        );
      }
      await saveScreenshot(program, `editor-spelling-${theme.toLowerCase().replace(/\s+/g, '-')}`);
    }
  } finally {
    running.delete(program);
    // The typed script is unsaved: no close question should hold up the end of the run.
    if (program.pid) process.kill(program.pid, 'SIGKILL');
    await program.stop();
  }
});

test('after a paste too large to read at once, the marks in view are those of the text as it now reads', async () => {
  const program = await Program.start();
  running.add(program);
  try {
    await focusEditorEnd(program);
    // "]]" closes nothing yet; the paste above it opens a note that hides the two words before it.
    await typeText(program, 'INT. KITCHEN - NIGHT\n\nMara pours cofee and smiels. ]] She drinks it slowley.');
    await chooseFromView(program, 'Check spelling');
    const words = async () => (await marks(program)).map((mark) => mark.word).sort();
    await waitFor(async () => (await words()).length === 3, { what: 'three spelling marks' });
    assert.deepEqual(await words(), ['cofee', 'slowley', 'smiels']);

    // Some 300,000 characters, their marks read in steps after the paste; the cursor, and the view,
    // end at the paste's last line, just above the typed scene.
    const pasted = `${'Mara pours coffee.\n\n'.repeat(15000)}A note [[ opens here.\n\n`;
    await program.execute(`
      const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
      view.dispatch({ selection: { anchor: 0 } });
      const data = new DataTransfer();
      data.setData('text/plain', arguments[0]);
      view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`, [pasted]);
    await waitFor(() => program.execute(`return document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc.length > 300000`), {
      what: 'the pasted text in the editor',
    });
    await waitFor(async () => {
      const now = await words();
      return now.length === 1 && now[0] === 'slowley';
    }, { what: 'only the mark after the note' });
  } finally {
    running.delete(program);
    if (program.pid) process.kill(program.pid, 'SIGKILL');
    await program.stop();
  }
});
