// The screenplay editor in the real window: a short scene typed with Tab and Enter becomes the
// right kinds of lines, laid out in screenplay columns in the screenplay typeface.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KEY, waitFor } from './driver.mjs';
import {
  desktopClick,
  editorLines,
  focusEditorEnd,
  oneProgramPerFile,
  openSearchPanel,
  saveScreenshot,
  setSearchQuery,
  TAB,
  typeOnDesktop,
  typeText,
  waitForTitle,
} from './writing.mjs';

/**
 * Waits until the scene list beside the editor holds the pasted script's scenes. The page opens it
 * once the script's parse is in, seconds after the paste on a busy machine, and the editor and its
 * find panel then move a rail's width to the right: a click aimed before that lands on whatever
 * has moved under it.
 */
function waitForSceneList(program) {
  return waitFor(
    () => program.execute(`return document.querySelector('.writer-pane__stage--railed .writer-scenes__heading') !== null`),
    { what: 'the scene list beside the editor' },
  );
}

const programs = oneProgramPerFile();

/** Runs `body` against the file's program, showing a fresh script. */
async function withProgram(body) {
  await body(await programs.fresh());
}

/** Page code that sets `window[name]` to about 3 MB of lines, the given line expressions (over `n`) in turn. */
function megabyteOfScenes(name, lineExpressions) {
  return `const lines = [];
       for (let n = 0, length = 0; length < 3e6; n++) {
         const kinds = [${lineExpressions}];
         const line = kinds[n % kinds.length];
         lines.push(line);
         length += line.length + 1;
       }
       window.${name} = lines.join('\\n');`;
}

test('a scene typed with Tab and Enter gets its line kinds and columns', () =>
  withProgram(async (program) => {
    await focusEditorEnd(program);
    // Enter ends each element with the breaks the next one needs; Tab on a blank line awaits a cue
    // (typed in capitals), Tab on dialogue makes it a parenthetical, Tab on action cycles it
    // through cue and heading, and Shift+Tab steps back.
    await typeText(program, 'int. kitchen - night\nMara pours coffee.\n\tmara\nquietly\t\nI\'m late.\nCUT TO:\nhallway\t\t');
    await program.pressKeys([KEY.shift, TAB]);
    await program.pressKeys([TAB]);
    await typeText(program, '\nEmpty.');

    assert.deepEqual(await editorLines(program), [
      { kind: 'scene-heading', text: 'int. kitchen - night' },
      { kind: 'empty', text: '' },
      { kind: 'action', text: 'Mara pours coffee.' },
      { kind: 'empty', text: '' },
      { kind: 'character', text: 'MARA' },
      { kind: 'parenthetical', text: '(quietly)' },
      { kind: 'dialogue', text: "I'm late." },
      { kind: 'empty', text: '' },
      { kind: 'transition', text: 'CUT TO:' },
      { kind: 'empty', text: '' },
      { kind: 'scene-heading', text: '.HALLWAY' },
      { kind: 'empty', text: '' },
      { kind: 'action', text: 'Empty.' },
    ]);
    await waitForTitle(program, '\u2022 Untitled \u2014 Quorvallen Writer');

    // Where each kind's text starts on screen, and the face it is drawn in.
    const layout = await program.execute(`
      const start = (kind) => {
        const line = document.querySelector('.cm-content .cm-' + kind);
        const range = document.createRange();
        range.selectNodeContents(line);
        return range.getClientRects()[0].left;
      };
      const courier = [...document.fonts].find((face) => face.family.replaceAll('"', '') === 'Courier Prime' &&
        face.weight === '400' && face.style === 'normal');
      return {
        action: start('action'), character: start('character'), parenthetical: start('parenthetical'),
        dialogue: start('dialogue'), transition: start('transition'), heading: start('scene-heading'),
        font: getComputedStyle(document.querySelector('.cm-content .cm-dialogue')).fontFamily,
        courier: courier?.status ?? 'missing',
        width: document.querySelector('.cm-content').getBoundingClientRect().width,
      };`);
    assert.equal(layout.courier, 'loaded');
    assert.match(layout.font, /^"?Courier Prime"?,/);
    assert.ok(Math.abs(layout.heading - layout.action) < 1, JSON.stringify(layout));
    assert.ok(layout.action < layout.dialogue, JSON.stringify(layout));
    assert.ok(layout.dialogue < layout.parenthetical, JSON.stringify(layout));
    assert.ok(layout.parenthetical < layout.character, JSON.stringify(layout));
    assert.ok(layout.character < layout.transition, JSON.stringify(layout));

    // Once typing pauses the script is parsed: both scenes reach the scene list and the status bar.
    const scenes = await waitFor(
      () =>
        program.execute(`
          const headings = [...document.querySelectorAll('.writer-scenes__heading')].map((h) => h.textContent);
          return headings.length === 2 && headings;`),
      { what: 'the scene list' },
    );
    assert.deepEqual(scenes, ['int. kitchen - night', 'HALLWAY']);
    assert.match(await program.execute(`return document.querySelector('.writer-status__figures').textContent`),
      /Scene 2\/2/);

    await saveScreenshot(program, 'editor-scene');
  }));

test('replace all from the find panel changes every match in one edit that one undo takes back', () =>
  withProgram(async (program) => {
    const doc = `return document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc.toString()`;
    await focusEditorEnd(program);
    await typeText(program, 'The cat sat on the mat.\n\nThey then left the hall, and THE END.');
    const before = await program.execute(doc);
    assert.match(before, /the mat/);

    await openSearchPanel(program);
    await setSearchQuery(program, 'the', 'a');
    await program.click(await program.find('.cm-search button[name=replaceAll]'));
    const after = before.replace(/the/gi, 'a');
    await waitFor(async () => (await program.execute(doc)) === after, { what: 'every match replaced' });

    await program.click(await program.find('.cm-content'));
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(async () => (await program.execute(doc)) === before, { what: 'the text as it was before' });
  }));

test('replace all on a long script keeps the cursor and the lines in view, and one undo restores the text exactly', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    const doc = `${view} return view.state.doc.toString();`;
    // Where the cursor is, and the first line drawn at the top of the editor's scroller.
    const place = `${view}
      const top = view.lineBlockAtHeight(view.scrollDOM.getBoundingClientRect().top - view.documentTop);
      return { cursor: view.state.selection.main.head, topLine: view.state.doc.lineAt(top.from).number };`;
    await focusEditorEnd(program);
    const scene = (n) => `INT. THE HOUSE ${n} - NIGHT\n\nThe door opens. Theo sees the other door, then the stairs.\n\nTHE DRIVER\nIs there anything in the car?\n\n`;
    const text = Array.from({ length: 300 }, (_, n) => scene(n)).join('');
    await program.execute(
      `${view} view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] }, userEvent: 'input.paste' });
       const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
       view.dispatch({ selection: { anchor: Math.min(line.to, line.from + 9) }, scrollIntoView: true });
       view.focus();
       return true;`,
      [text],
    );
    const before = await program.execute(doc);
    await waitForSceneList(program);
    await waitFor(async () => (await program.execute(place)).topLine > 1, { what: 'the middle of the script in view' });

    await openSearchPanel(program);
    await setSearchQuery(program, 'the', 'a');
    const was = await program.execute(place);
    await program.click(await program.find('.cm-search button[name=replaceAll]'));
    const after = before.replace(/the/gi, 'a');
    await waitFor(async () => (await program.execute(doc)) === after, { what: 'every match replaced' });

    // Each match before the cursor took two characters out.
    const matchesBefore = before.slice(0, was.cursor).match(/the/gi)?.length ?? 0;
    assert.deepEqual(await program.execute(place), { cursor: was.cursor - 2 * matchesBefore, topLine: was.topLine });

    await program.execute(`${view} view.focus(); return true;`);
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(async () => (await program.execute(doc)) === before, { what: 'the text as it was before' });
  }));

test('replace all that opens a boneyard at the top of a very long script shows the lines in view as boneyard, and one undo takes it back', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    const doc = `${view} return view.state.doc.toString();`;
    // The classes of the lines the editor has drawn.
    const drawn = `return [...document.querySelectorAll('.writer-pane .cm-content .cm-line')].map((line) => line.className);`;
    await focusEditorEnd(program);
    // Over ten thousand lines, so that the replacement's first and last places are far apart.
    const scene = (n) => `INT. HOUSE ${n} - NIGHT\n\nThe door opens.\n\nMARA\nIs anyone there?\n\n`;
    // A scene above the first match, so that the lines after it are left to the steps.
    // Closed at the end: a "/*" that nothing closes is text.
    const text = `${scene('A')}ZQX\n\n${Array.from({ length: 1600 }, (_, n) => scene(n)).join('')}ZQX\n*/\n`;
    await program.execute(
      `${view} view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] }, userEvent: 'input.paste' });
       const line = view.state.doc.line(Math.floor(view.state.doc.lines * 0.7));
       view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
       view.focus();
       return true;`,
      [text],
    );
    const before = await program.execute(doc);
    await waitForSceneList(program);
    await waitFor(async () => (await program.execute(drawn)).some((kind) => kind.includes('cm-scene-heading')), { what: 'scenes in view' });

    await openSearchPanel(program);
    await setSearchQuery(program, 'ZQX', '/*');
    // The classes drawn in the first frame after the edit, before any later step could put them right.
    await program.execute(
      `${view} const start = view.state.doc; window.qwFirstFrame = null;
       const look = () => {
         if (view.state.doc === start) return requestAnimationFrame(look);
         window.qwFirstFrame = [...document.querySelectorAll('.writer-pane .cm-content .cm-line')].map((line) => line.className);
       };
       requestAnimationFrame(look);
       return true;`,
    );
    await program.click(await program.find('.cm-search button[name=replaceAll]'));
    await waitFor(async () => (await program.execute(doc)) === before.replaceAll('ZQX', '/*'), { what: 'every match replaced' });
    await waitFor(() => program.execute('return window.qwFirstFrame !== null'), { what: 'the first frame after the edit' });
    const kinds = await program.execute('return window.qwFirstFrame');
    assert.ok(kinds.length > 0 && kinds.every((kind) => kind.includes('cm-boneyard')), `lines in view: ${[...new Set(kinds)].join(', ')}`);

    await program.execute(`${view} view.focus(); return true;`);
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(async () => (await program.execute(doc)) === before, { what: 'the text as it was before' });
    await waitFor(async () => (await program.execute(drawn)).some((kind) => kind.includes('cm-scene-heading')), { what: 'scenes in view again' });
  }));

test('a word typed with real keys at once after Ctrl+F on a long script lands whole in the search field, clicked into or not', (t) =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    const field = '.cm-search input[name=search]';
    const word = 'stairs';
    // Sends the steps from the panel as `panel` says, the query empty and the cursor in the script;
    // answers the field's text and how much the script grew once every key has been let go.
    const typeAfter = async (panel, steps) => {
      const length = await program.execute(
        `${view} const input = document.querySelector(arguments[0]);
         input.value = ''; input.dispatchEvent(new Event('change'));
         if (arguments[1] === 'closed') document.querySelector('.cm-search button[name=close]').click();
         view.focus(); window.qwKeysUp = 0; return view.state.doc.length;`,
        [field, panel],
      );
      await typeOnDesktop(program, steps);
      const modifiers = steps.filter((step) => step.includes('+')).length;
      await waitFor(() => program.execute(`return window.qwKeysUp >= ${word.length + 2 * modifiers}`), { what: 'every key let go' });
      return program.execute(
        `${view} return { field: document.querySelector(arguments[0])?.value ?? null, grew: view.state.doc.length - arguments[1] };`,
        [field, length],
      );
    };
    await focusEditorEnd(program);
    const scene = (n) => `INT. THE HOUSE ${n} - NIGHT\n\nThe door opens. Theo sees the other door, then the stairs.\n\nTHE DRIVER\nIs there anything in the car?\n\n`;
    const text = Array.from({ length: 3000 }, (_, n) => scene(n)).join('');
    await program.execute(
      `${view} view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] }, userEvent: 'input.paste' }); return true;`,
      [text],
    );
    // The scene list takes its room once the script is read; the field's place is taken after that.
    await waitFor(() => program.execute(`return document.querySelectorAll('.writer-scenes__scene').length > 0`), { what: 'the scene list' });
    await openSearchPanel(program);
    const click = await desktopClick(program, field);
    // Every key the page has seen let go, so a check waits for the last one instead of a time.
    await program.execute(`window.qwKeysUp = 0; document.addEventListener('keyup', () => window.qwKeysUp++, true); return true;`);

    for (const { name, steps } of [
      { name: 'typed at once', steps: ['Control_L+f', ...word] },
      { name: 'clicked into, then typed', steps: ['Control_L+f', click, ...word] },
    ]) {
      await t.test(name, async () => assert.deepEqual(await typeAfter('closed', steps), { field: word, grew: 0 }));
    }
    // The engine hands a press to the page only once the page has taken the move before it, but
    // sends keys at once. A move the page is slow to take (as on a busy page) puts the keys first
    // unless the shell holds them until the page has the press.
    await t.test('with the panel open and the cursor in the script, clicked into, then typed', async () => {
      const [, x, y, height] = click.match(/^click:(-?\d+),(-?\d+),(\d+)$/);
      const moveAndClick = `click:${Number(x) + 4},${y},${height}`;
      await program.execute(
        `addEventListener('mousemove', () => { const end = performance.now() + 200; while (performance.now() < end); },
           { capture: true, once: true });
         return true;`,
      );
      assert.deepEqual(await typeAfter('open', [moveAndClick, ...word]), { field: word, grew: 0 });
    });
  }));

/**
 * Puts a script of megabytes (40,000 short scenes) in the editor as one paste over its text and
 * keeps it as `window.qwBefore`, then waits for its scene list.
 */
async function pasteMegabyteScript(program) {
  await program.execute(
    `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
     const scene = (n) => 'INT. THE HOUSE ' + n + ' - NIGHT\\n\\nThe door opens. Theo sees the other door.\\n\\nTHE DRIVER\\nIs there anything in the car?\\n\\n';
     const text = Array.from({ length: 40000 }, (_, n) => scene(n)).join('');
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent: 'input.paste' });
     window.qwBefore = text;
     return true;`,
  );
  await waitForSceneList(program);
}

test('replace all on a script of megabytes is drawn in pieces that one undo takes back, and keys typed meanwhile follow it', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    // Compared in the page: the text is megabytes long.
    const textIs = (expression) => program.execute(`${view} return view.state.doc.toString() === (${expression});`);
    await focusEditorEnd(program);
    // Well over a megabyte of text, so that the replacement is made in pieces.
    await pasteMegabyteScript(program);
    await program.execute(`${view} view.dispatch({ selection: { anchor: 0 }, scrollIntoView: true }); return true;`);
    await openSearchPanel(program);
    await setSearchQuery(program, 'the', 'a');
    // Whether a frame was drawn with the first matches replaced and the last not yet.
    await program.execute(
      `${view} const end = window.qwBefore.slice(-200); window.qwHalfDrawn = false;
       const look = () => {
         const doc = view.state.doc;
         const endsAsBefore = doc.sliceString(doc.length - 200) === end;
         if (endsAsBefore && doc.sliceString(0, 200).includes('INT. a HOUSE 0')) window.qwHalfDrawn = true;
         if (endsAsBefore) requestAnimationFrame(look);
       };
       requestAnimationFrame(look);
       return true;`,
    );
    await program.click(await program.find('.cm-search button[name=replaceAll]'));
    await program.execute(`${view} view.focus(); return true;`);
    await program.typeKeys(['x', 'y', 'z']);
    // The wait only bounds a hang: on a busy machine the pieces of megabytes take over a minute.
    await waitFor(() => textIs(`'xyz' + window.qwBefore.replace(/the/gi, 'a')`), { what: 'every match replaced, and the keys typed' });
    assert.equal(await program.execute('return window.qwHalfDrawn'), true);

    // The keys and the replace all are an undo step each, whichever came first.
    await program.pressKeys([KEY.control, 'z']);
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs('window.qwBefore'), { what: 'the text as it was before' });
  }));

test('a paste of megabytes into a long script comes in whole, keys typed right after it follow it, and one undo takes it back', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    // Compared in the page: the text is megabytes long.
    const textIs = (expression) => program.execute(`${view} return view.state.doc.toString() === (${expression});`);
    await focusEditorEnd(program);
    await pasteMegabyteScript(program);
    // 3 MB of scenes with single line breaks, pasted half way down as Ctrl+V does, then keys at once.
    await program.execute(
      `${view} ${megabyteOfScenes('qwPasted', `'INT. KITCHEN ' + n + ' - NIGHT', 'MARA', 'It is scene ' + n + ' already.'`)}
       window.qwAt = view.state.doc.line(Math.floor(view.state.doc.lines / 2)).from;
       view.focus();
       view.dispatch({ selection: { anchor: window.qwAt }, scrollIntoView: true });
       const data = new DataTransfer();
       data.setData('text/plain', window.qwPasted);
       view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
       return true;`,
    );
    await program.typeKeys(['x', 'y', 'z']);
    const pasted = `window.qwBefore.slice(0, window.qwAt) + window.qwPasted + 'xyz' + window.qwBefore.slice(window.qwAt)`;
    await waitFor(() => textIs(pasted), { what: 'the paste whole, and the keys after it' });

    // The keys are an undo step of their own, and the paste one more.
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs(pasted.replace(" + 'xyz'", '')), { what: 'the paste without the keys' });
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs('window.qwBefore'), { what: 'the text as it was before the paste' });
  }));

test('select all and a paste of megabytes over a long script: the text whole, keys typed right after it follow it, one undo brings the old text back', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    // Compared in the page: the text is megabytes long.
    const textIs = (expression) => program.execute(`${view} return view.state.doc.toString() === (${expression});`);
    await focusEditorEnd(program);
    await pasteMegabyteScript(program);
    await program.pressKeys([KEY.control, 'a']);
    await waitFor(() => program.execute(`${view} const { from, to } = view.state.selection.main; return from === 0 && to === view.state.doc.length;`), {
      what: 'the whole script selected',
    });
    // Another script of 3 MB pasted over it as Ctrl+V does, then keys at once.
    await program.execute(
      `${view} ${megabyteOfScenes('qwPasted', `'INT. GARAGE ' + n + ' - DAY', 'NINA', 'The van is scene ' + n + '.', ''`)}
       const data = new DataTransfer();
       data.setData('text/plain', window.qwPasted);
       view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
       return true;`,
    );
    await program.typeKeys(['x', 'y', 'z']);
    await waitFor(() => textIs(`window.qwPasted + 'xyz'`), { what: 'the pasted script whole, and the keys after it' });

    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs('window.qwPasted'), { what: 'the pasted script without the keys' });
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs('window.qwBefore'), { what: 'the script as it was before the paste' });
  }));

test('a file of megabytes dropped onto a long script from outside comes in whole where it was dropped, selected, and one undo takes it back', () =>
  withProgram(async (program) => {
    const view = `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;`;
    // Compared in the page: the text is megabytes long.
    const textIs = (expression) => program.execute(`${view} return view.state.doc.toString() === (${expression});`);
    await focusEditorEnd(program);
    await pasteMegabyteScript(program);
    // 3 MB of scenes in a file, dropped half way down as the engine gives a file dragged in.
    await program.execute(
      `${view} ${megabyteOfScenes('qwDropped', `'EXT. PIER ' + n + ' - DAWN', 'BEN', 'The boat is scene ' + n + '.'`)}
       window.qwAt = view.state.doc.line(Math.floor(view.state.doc.lines / 2)).from;
       view.dispatch({ selection: { anchor: window.qwAt }, scrollIntoView: true });
       requestAnimationFrame(() => {
         const data = new DataTransfer();
         data.items.add(new File([window.qwDropped], 'pier.txt', { type: 'text/plain' }));
         const box = view.coordsAtPos(window.qwAt);
         view.contentDOM.dispatchEvent(new DragEvent('drop', { clientX: box.left + 1, clientY: (box.top + box.bottom) / 2, bubbles: true, cancelable: true, dataTransfer: data }));
       });
       return true;`,
    );
    const dropped = `window.qwBefore.slice(0, window.qwAt) + window.qwDropped + window.qwBefore.slice(window.qwAt)`;
    await waitFor(() => textIs(dropped), { what: 'the file whole where it was dropped' });
    assert.deepEqual(
      await program.execute(`${view} const { anchor, head } = view.state.selection.main; return [anchor - window.qwAt, head - window.qwAt];`),
      [0, await program.execute('return window.qwDropped.length')],
    );
    await program.pressKeys([KEY.control, 'z']);
    await waitFor(() => textIs('window.qwBefore'), { what: 'the text as it was before the drop' });
  }));
