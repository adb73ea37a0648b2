// The writing screen with a long script whose headings are long, in the real window at its
// default width: every part of a scene's copy button takes the click, and the Locations sheet
// stays inside the window with every Edit button in reach; a script of thousands of scenes shows
// its whole Locations sheet, in order, down to the last location.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, saveScreenshot, startWithDialogs } from './writing.mjs';

const running = programsStoppedAtEnd();

const PLACES = ['OLD WAREHOUSE BY THE HARBOUR WHERE NOBODY GOES AFTER DARK', 'CORRIDOR OF THE EAST WING OF THE CITY HOSPITAL'];

function longScript() {
  const scenes = [];
  for (let n = 1; n <= 60; n += 1) {
    scenes.push(`INT. ${PLACES[n % 2]} NUMBER ${n} - NIGHT\n\nMara waits by door ${n}.\n\nMARA\nStill here.`);
  }
  return `${scenes.join('\n\n')}\n`;
}

/** A program with `text` opened through File ▸ Open. */
async function programWith(name, text) {
  const program = await startWithDialogs(running);
  const scriptPath = path.join(program.folders.home, name);
  await writeFile(scriptPath, text);
  await waitFor(() => program.execute(`return !!document.querySelector('.writer-pane .cm-content')`), {
    what: 'the writing screen',
  });
  await program.answerDialogs(`accept ${scriptPath}`);
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
  await clickNamed(program, '[role=menu] [role=menuitem]', 'Open…');
  return program;
}

test('a long script with long headings: copy buttons take the whole click, location Edit buttons stay in reach', async () => {
  const program = await programWith('Harbour.fountain', longScript());
  await waitFor(
    () => program.execute(`return document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__copy').length === 60`),
    { what: 'the scene list of 60 scenes' },
  );

  // The scene list scrolls; a click near either edge of a copy button, or in its middle, copies. A
  // button says so for two seconds, which a busy machine can miss between two looks: the page notes
  // each label a button takes.
  const copyButton = (n) => `nav[aria-label=Scenes] .writer-scenes__row:nth-child(${n}) .writer-scenes__copy`;
  await program.execute(`
    const labels = (window.__qwCopyLabels = new Set());
    new MutationObserver((changes) => changes.forEach((change) => labels.add(change.target.getAttribute('aria-label'))))
      .observe(document.body, { subtree: true, attributes: true, attributeFilter: ['aria-label'] });
    return true;`);
  for (const [n, offset] of [[1, -0.35], [2, 0], [3, 0.35], [4, 0.45]]) {
    const box = await program.execute(
      `const box = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width };`,
      [copyButton(n)],
    );
    await program.clickAt(box.x + offset * box.width, box.y);
    await waitFor(
      () =>
        program.execute(
          `const [button, scene] = arguments;
           const copied = (label) => label === 'Copied scene ' + scene || label === 'Could not copy scene ' + scene;
           return copied(document.querySelector(button).getAttribute('aria-label')) || [...window.__qwCopyLabels].some(copied);`,
          [copyButton(n), n],
        ),
      { what: `scene ${n} copied by a click ${offset} of the button's width from its centre` },
    );
  }

  // Locations: the sheet fits the window, and each card's Edit button is where a click reaches it.
  await clickNamed(program, '.writer-pane__tabs button', 'Locations');
  await waitFor(() => program.execute(`return document.querySelectorAll('.writer-pane__locations-layer .writer-card').length === 60`), {
    what: 'the location cards',
  });
  await saveScreenshot(program, 'long-script-locations');
  const reach = await program.execute(`
    const edits = [...document.querySelectorAll('.writer-pane__locations-layer .writer-card button[aria-label^="Edit "]')];
    const cards = document.querySelector('.writer-pane__locations-layer .writer-cards').getBoundingClientRect();
    const out = [];
    // Scrolling a button into view may only ever move down the sheet, never sideways.
    const scrolledSideways = (element) => {
      for (let at = element; at; at = at.parentElement) if (at.scrollLeft > 0) return true;
      return document.scrollingElement.scrollLeft > 0;
    };
    for (const edit of edits) {
      edit.scrollIntoView({ block: 'center', inline: 'nearest' });
      const box = edit.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (scrolledSideways(edit) || box.right > window.innerWidth || box.left < 0 || !edit.contains(hit)) {
        out.push(edit.getAttribute('aria-label'));
      }
    }
    // Nothing on the sheet is wider than the room it has.
    const wide = [];
    for (let at = document.querySelector('.writer-pane__locations-layer .writer-cards'); at; at = at.parentElement) {
      if (at.scrollWidth > at.clientWidth + 1) wide.push(at.className || at.tagName);
    }
    return { unreachable: out, wide, cardsRight: cards.right, width: window.innerWidth };`);
  assert.deepEqual(reach.unreachable, []);
  assert.deepEqual(reach.wide, []);
  assert.ok(reach.cardsRight <= reach.width, `the cards end at ${reach.cardsRight} in a window ${reach.width} wide`);
  const lastEdit = await program.find('.writer-pane__locations-layer .writer-card:last-child button[aria-label^="Edit "]');
  await program.click(lastEdit);
  await waitFor(() => program.execute(`return !!document.querySelector('.writer-pane__locations-layer .writer-card:last-child form')`), {
    what: 'the details form of the last location',
  });
});

const SHEDS = 700;
const SHED_SCENES = 2800;

/** More scenes than the Locations sheet reads or draws in one go: sheds 1 to 700, four scenes each. */
function crowdedScript() {
  const scenes = [];
  for (let n = 0; n < SHED_SCENES; n += 1) scenes.push(`INT. SHED ${(n % SHEDS) + 1} - NIGHT\n\nMara counts ${n}.`);
  return `${scenes.join('\n\n')}\n`;
}

test('a script of thousands of scenes: the Locations sheet scrolled to its end shows the last location, every card in order', async () => {
  const text = crowdedScript();
  const program = await programWith('Sheds.fountain', text);
  await waitFor(
    () => program.execute(`return document.querySelector('.writer-pane .cm-content')?.cmTile?.root?.view?.state.doc.length === ${text.length}`),
    { what: 'the script in the editor', timeoutMs: 60000 },
  );
  await clickNamed(program, '.writer-pane__tabs button', 'Locations');
  // Scrolled to the end again and again as the sheet grows, until its last card is in the window.
  const layer = '.writer-pane__locations-layer';
  const seen = await waitFor(
    () =>
      program.execute(`
        const layer = document.querySelector(arguments[0]);
        if (!layer) return null;
        layer.scrollTop = layer.scrollHeight;
        const last = [...layer.querySelectorAll('.writer-card')].at(-1);
        if (last?.querySelector('.writer-card__name')?.textContent !== arguments[1]) return null;
        const box = last.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, Math.min(box.bottom, layer.getBoundingClientRect().bottom) - 4);
        return last.contains(hit) ? { top: layer.scrollTop, room: layer.scrollHeight - layer.clientHeight } : null;`,
        [layer, `SHED ${SHEDS}`],
      ),
    { what: 'the last location at the end of the sheet', timeoutMs: 60000 },
  );
  assert.ok(seen.top >= seen.room - 1, `scrolled to ${seen.top} of ${seen.room}`);
  const sheet = await program.execute(`
    const layer = document.querySelector(arguments[0]);
    return {
      summary: layer.querySelector('.writer-sheet__summary').textContent,
      names: [...layer.querySelectorAll('.writer-card__name')].map((name) => name.textContent),
      scenes: [...layer.querySelectorAll('.writer-card')].at(-1).querySelectorAll('.writer-location__scene').length,
    };`, [layer]);
  assert.equal(sheet.summary, `${SHEDS} locations · ${SHED_SCENES} scenes`);
  assert.deepEqual(sheet.names, Array.from({ length: SHEDS }, (_, n) => `SHED ${n + 1}`));
  assert.equal(sheet.scenes, SHED_SCENES / SHEDS);
  await saveScreenshot(program, 'long-script-locations-end');
});
