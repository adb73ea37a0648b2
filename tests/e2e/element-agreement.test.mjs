// The editor's shading against the print in the real window: two spaces typed on the empty line
// under a cue, or inside a speech, keep the speech whole, and the editor shows it as speech as Read
// prints it; Read prints a title page's "Draftdate:" as its draft date. Speeches typed in Russian
// and Japanese shade as speech and print at a speech's indents; a title page holding an "E-mail:"
// key prints whole, page 1 free of its lines. A heading typed directly under "FADE IN:" prints as a
// heading, and a lyric with action under it as a lyric. A note opened with "[[" and not closed
// shades and prints as the text it is, until its "]]" makes it a note in both. A transition with a
// line under it shades as the action it prints as; a boneyard after a cue's name hides only itself;
// the transition stands once Enter parts it from the line under it. A heading typed over "(later)"
// prints as a heading, a name forced alone as a cue without its "@", and the words on either side of
// a boneyard across two lines on two lines.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KEY, waitFor } from './driver.mjs';
import { editorLines, focusEditorEnd, oneProgramPerFile, readSheetsOnceDrawn, saveScreenshot, scriptFile, typeText, waitForTitle } from './writing.mjs';

const programs = oneProgramPerFile();
const ARROW_DOWN = '\uE015';
const HOME = '\uE011';

const SCRIPT = [
  'Title: Kettle',
  'Draftdate: 1 May 2026',
  '',
  'INT. KITCHEN - NIGHT',
  '',
  'ANN',
  '',
  'The kettle sings.',
  '',
  'BEN',
  'One more cup.',
  '',
  'Then bed.',
  '',
  'The door shuts.',
  '',
].join('\n');

/** Moves the cursor to line `index` (0-based) from the top, as the writer does with the arrows. */
async function goToLine(program, index) {
  await program.pressKeys([KEY.control, HOME]);
  for (let i = 0; i < index; i++) await program.pressKeys([ARROW_DOWN]);
}

test('two spaces typed under a cue and inside a speech shade it as speech, as Read prints it', async () => {
  const program = await programs.fresh();
  const script = await scriptFile(program, 'Kettle.fountain', SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kindOf = async (text) => (await editorLines(program)).find((line) => line.text === text)?.kind;
  await waitFor(async () => (await kindOf('The kettle sings.')) === 'action', { what: 'the script in the editor' });
  // Before: blank lines part the cue from its line and the speech from its last line.
  assert.equal(await kindOf('ANN'), 'action');
  assert.equal(await kindOf('Then bed.'), 'action');

  await program.click(await program.find('.cm-content'));
  await goToLine(program, 6);
  await typeText(program, '  ');
  await goToLine(program, 11);
  await typeText(program, '  ');
  const lines = await waitFor(
    async () => {
      const now = await editorLines(program);
      const kinds = Object.fromEntries(now.map((line) => [line.text, line.kind]));
      return kinds['The kettle sings.'] === 'dialogue' && kinds['Then bed.'] === 'dialogue' && now;
    },
    { what: 'the speeches shaded as speech', timeoutMs: 20_000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await editorLines(program))}`);
  });
  assert.deepEqual(
    lines.slice(5, 15).map((line) => [line.text, line.kind]),
    [
      ['ANN', 'character'],
      ['  ', 'dialogue'],
      ['The kettle sings.', 'dialogue'],
      ['', 'empty'],
      ['BEN', 'character'],
      ['One more cup.', 'dialogue'],
      ['  ', 'dialogue'],
      ['Then bed.', 'dialogue'],
      ['', 'empty'],
      ['The door shuts.', 'action'],
    ],
  );
  await saveScreenshot(program, 'element-agreement-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  const sheets = await readSheetsOnceDrawn(program, 'The door shuts.');
  assert.deepEqual(sheets.map((sheet) => sheet.label), ['Title page', 'Page 1']);
  assert.deepEqual(sheets[0].runs.map(([text]) => text).sort(), ['1 May 2026', 'Kettle']);
  // Each element prints at its own indent: a speech's lines at the dialogue's, the action at the margin.
  const printed = Object.fromEntries(sheets[1].runs.map(([text, left]) => [text, Math.round(left)]));
  assert.equal(printed.ANN, printed.BEN, JSON.stringify(sheets[1].runs));
  assert.equal(printed['The kettle sings.'], printed['One more cup.'], JSON.stringify(sheets[1].runs));
  assert.equal(printed['Then bed.'], printed['One more cup.'], JSON.stringify(sheets[1].runs));
  assert.notEqual(printed['The door shuts.'], printed['Then bed.'], JSON.stringify(sheets[1].runs));
  await saveScreenshot(program, 'element-agreement-read');
});

const SPEAKERS_SCRIPT = [
  'Title: Kettle',
  'E-mail: ann@example.com',
  'Author: Ann',
  '',
  'INT. KITCHEN - NIGHT',
  '',
  'BEN',
  'One more cup.',
  '',
  'The kettle sings.',
  '',
  '',
].join('\n');

test('speeches typed in Russian and Japanese shade and print as speech; an "E-mail:" key keeps its title page whole', async () => {
  const program = await programs.fresh();
  const script = await scriptFile(program, 'Kettle.fountain', SPEAKERS_SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kindOf = async (text) => (await editorLines(program)).find((line) => line.text === text)?.kind;
  await waitFor(async () => (await kindOf('The kettle sings.')) === 'action', { what: 'the script in the editor' });

  await focusEditorEnd(program);
  // Enter after a name leaves one line break, for its speech; after a line of speech, two.
  await typeText(program, 'МАША\nПривет.\nジョン\nこの場所は何ですか？');
  const lines = await waitFor(
    async () => {
      const now = await editorLines(program);
      const kinds = Object.fromEntries(now.map((line) => [line.text, line.kind]));
      return kinds['この場所は何ですか？'] === 'dialogue' && now;
    },
    { what: 'the typed speeches shaded as speech', timeoutMs: 20_000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await editorLines(program))}`);
  });
  assert.deepEqual(
    lines.slice(11).map((line) => [line.text, line.kind]),
    [
      ['МАША', 'character'],
      ['Привет.', 'dialogue'],
      ['', 'empty'],
      ['ジョン', 'character'],
      ['この場所は何ですか？', 'dialogue'],
    ],
  );
  await saveScreenshot(program, 'element-agreement-speakers-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  const sheets = await readSheetsOnceDrawn(program, 'この場所は何ですか？');
  assert.deepEqual(sheets.map((sheet) => sheet.label), ['Title page', 'Page 1']);
  assert.deepEqual(sheets[0].runs.map(([text]) => text).sort(), ['Ann', 'Kettle']);
  const page = sheets[1].runs.map(([text]) => text);
  assert.ok(!page.some((text) => /ann@example\.com|E-mail|Author/.test(text)), JSON.stringify(page));
  // The typed speakers and their lines print where the English speech's do.
  const printed = Object.fromEntries(sheets[1].runs.map(([text, left]) => [text, Math.round(left)]));
  assert.equal(printed['МАША'], printed.BEN, JSON.stringify(sheets[1].runs));
  assert.equal(printed['ジョン'], printed.BEN, JSON.stringify(sheets[1].runs));
  assert.equal(printed['Привет.'], printed['One more cup.'], JSON.stringify(sheets[1].runs));
  assert.equal(printed['この場所は何ですか？'], printed['One more cup.'], JSON.stringify(sheets[1].runs));
  assert.notEqual(printed['Привет.'], printed['The kettle sings.'], JSON.stringify(sheets[1].runs));
  await saveScreenshot(program, 'element-agreement-speakers-read');
});

const BACKSPACE = '\uE003';

test('a heading typed under "FADE IN:" and a lyric with text under it shade and print as they are', async () => {
  const program = await programs.fresh();
  const script = await scriptFile(program, 'Kettle.fountain', 'INT. KITCHEN - NIGHT\n\nThe kettle sings.\n\n');
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kindOf = async (text) => (await editorLines(program)).find((line) => line.text === text)?.kind;
  await waitFor(async () => (await kindOf('The kettle sings.')) === 'action', { what: 'the script in the editor' });

  await focusEditorEnd(program);
  // Enter after action leaves a blank line: the writer takes it back to set the heading directly under.
  await typeText(program, 'FADE IN:\n');
  await program.pressKeys([BACKSPACE]);
  await typeText(program, 'EXT. GARDEN - DAY');
  await program.pressKeys([KEY.escape]);
  await typeText(program, '\nRoses bloom.\n~Over the hill\nShe sings on.');
  const lines = await waitFor(
    async () => {
      const now = await editorLines(program);
      return now.some((line) => line.text === 'She sings on.') && now;
    },
    { what: 'the typed lines', timeoutMs: 20_000 },
  );
  assert.deepEqual(
    lines.slice(4).map((line) => [line.text, line.kind]),
    [
      ['FADE IN:', 'action'],
      ['EXT. GARDEN - DAY', 'scene-heading'],
      ['', 'empty'],
      ['Roses bloom.', 'action'],
      ['', 'empty'],
      ['~Over the hill', 'lyrics'],
      ['She sings on.', 'action'],
    ],
  );
  await saveScreenshot(program, 'element-agreement-leftovers-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  const sheets = await readSheetsOnceDrawn(program, 'She sings on.');
  const runs = sheets.flatMap((sheet) => sheet.runs);
  const at = Object.fromEntries(runs.map(([text, left, top]) => [text, { left: Math.round(left), top }]));
  const shown = JSON.stringify(runs);
  // The heading stands apart from "FADE IN:" at least as far as from the action under it: an
  // element of its own, not the second line of an action.
  const gapAbove = at['EXT. GARDEN - DAY'].top - at['FADE IN:'].top;
  const gapBelow = at['Roses bloom.'].top - at['EXT. GARDEN - DAY'].top;
  assert.ok(gapAbove >= gapBelow - 1, shown);
  // The lyric prints as a lyric, without its mark and at its own indent; the line under it as action.
  assert.ok(!('~Over the hill' in at), shown);
  assert.notEqual(at['Over the hill'].left, at['She sings on.'].left, shown);
  assert.equal(at['She sings on.'].left, at['Roses bloom.'].left, shown);
  await saveScreenshot(program, 'element-agreement-leftovers-read');
});

test('a note opened with "[[" and never closed stays in the editor and in Read as text until "]]" closes it', async () => {
  const program = await programs.fresh();
  const script = await scriptFile(program, 'Kettle.fountain', 'INT. KITCHEN - NIGHT\n\nThe kettle sings.\n\n');
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kindOf = async (text) => (await editorLines(program)).find((line) => line.text === text)?.kind;
  await waitFor(async () => (await kindOf('The kettle sings.')) === 'action', { what: 'the script in the editor' });

  await focusEditorEnd(program);
  await typeText(program, '[[ask Ann about the lid');
  await waitFor(async () => (await kindOf('[[ask Ann about the lid')) === 'action', { what: 'the unclosed note shaded as action' }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await editorLines(program))}`);
  });
  await saveScreenshot(program, 'element-agreement-open-note-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  const sheets = await readSheetsOnceDrawn(program, '[[ask Ann about the lid');
  const printed = Object.fromEntries(sheets.flatMap((sheet) => sheet.runs).map(([text, left]) => [text, Math.round(left)]));
  // Printed as the action it is shaded as, at the action's margin.
  assert.equal(printed['[[ask Ann about the lid'], printed['The kettle sings.'], JSON.stringify(printed));
  await saveScreenshot(program, 'element-agreement-open-note-read');

  // Closed, it is a note in both: shaded as one, and gone from Read.
  await program.click(await program.find('.writer-pane__tab:nth-child(1)'));
  await focusEditorEnd(program);
  await typeText(program, ']]');
  await waitFor(async () => (await kindOf('[[ask Ann about the lid]]')) === 'note', { what: 'the closed note shaded as a note' });
  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  await waitFor(
    () =>
      program.execute(`
        if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
        const runs = [...document.querySelectorAll('.writer-read__run')].map((run) => run.textContent);
        return runs.includes('The kettle sings.') && !runs.some((text) => text.includes('ask Ann'));`),
    { what: 'Read without the closed note' },
  );
});

test('a transition with a line under it and a boneyard after a name shade as Read prints them', async () => {
  const program = await programs.fresh();
  const text = ['INT. KITCHEN - NIGHT', '', 'The kettle sings.', 'It stops.', '', '> FADE OUT.', 'Come on in!', '', 'MARA /* was ANN */', 'Hello.', ''].join('\n');
  const script = await scriptFile(program, 'Kettle.fountain', text);
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kinds = async () => Object.fromEntries((await editorLines(program)).map((line) => [line.text, line.kind]));
  await waitFor(async () => (await kinds())['Hello.'] === 'dialogue', { what: 'the script in the editor' }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await editorLines(program))}`);
  });
  const shaded = await kinds();
  assert.deepEqual(
    ['The kettle sings.', 'It stops.', '> FADE OUT.', 'Come on in!', 'MARA /* was ANN */', 'Hello.'].map((line) => shaded[line]),
    ['action', 'action', 'action', 'action', 'character', 'dialogue'],
  );
  await saveScreenshot(program, 'element-agreement-paragraphs-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  let sheets = await readSheetsOnceDrawn(program, 'Hello.');
  let printed = Object.fromEntries(sheets.flatMap((sheet) => sheet.runs).map(([run, left]) => [run, Math.round(left)]));
  let shown = JSON.stringify(printed);
  // Each at the action's margin, as shaded; the name at a cue's indent, its boneyard nowhere.
  const margin = printed['The kettle sings.'];
  for (const line of ['It stops.', '> FADE OUT.', 'Come on in!']) assert.equal(printed[line], margin, `${line}: ${shown}`);
  assert.ok(printed.MARA > margin, shown);
  assert.ok(!Object.keys(printed).some((run) => run.includes('ANN')), shown);
  await saveScreenshot(program, 'element-agreement-paragraphs-read');

  // Enter parts the transition from the line under it: a transition in both now.
  await program.click(await program.find('.writer-pane__tab:nth-child(1)'));
  await program.click(await program.find('.cm-content'));
  await goToLine(program, 6);
  await typeText(program, '\n');
  await waitFor(async () => (await kinds())['> FADE OUT.'] === 'transition', { what: 'the transition shaded as one' }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await editorLines(program))}`);
  });
  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  await waitFor(
    () =>
      program.execute(`
        if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
        return [...document.querySelectorAll('.writer-read__run')].some((run) => run.textContent === 'FADE OUT.');`),
    { what: 'Read printing the transition' },
  );
  sheets = await readSheetsOnceDrawn(program, 'Hello.');
  printed = Object.fromEntries(sheets.flatMap((sheet) => sheet.runs).map(([run, left]) => [run, Math.round(left)]));
  shown = JSON.stringify(printed);
  assert.ok(printed['FADE OUT.'] > printed.MARA, shown);
  assert.equal(printed['Come on in!'], margin, shown);
});

test('a heading typed over a line in brackets, a name forced alone and a boneyard between two lines print as the editor shades them', async () => {
  const program = await programs.fresh();
  const script = await scriptFile(program, 'Kettle.fountain', 'INT. KITCHEN - NIGHT\n\nThe kettle sings.\n\n');
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
  const kinds = async () => Object.fromEntries((await editorLines(program)).map((line) => [line.text, line.kind]));
  await waitFor(async () => (await kinds())['The kettle sings.'] === 'action', { what: 'the script in the editor' });

  await focusEditorEnd(program);
  // Enter after a heading leaves a blank line: the writer takes it back to set "(later)" directly under.
  await typeText(program, 'INT. ATTIC - DAY');
  await program.pressKeys([KEY.escape]);
  await typeText(program, '\n');
  await program.pressKeys([BACKSPACE]);
  await typeText(program, '(later)\nDust falls.\n@MARA');
  await program.pressKeys([KEY.escape]);
  // Enter after the name leaves one line break; a second leaves the blank line that ends it.
  await typeText(program, '\n\nShe runs. /* cut\n');
  await program.pressKeys([BACKSPACE]);
  await typeText(program, 'this */ She stops.');
  const lines = await waitFor(
    async () => {
      const now = await editorLines(program);
      return now.some((line) => line.text === 'this */ She stops.') && now;
    },
    { what: 'the typed lines', timeoutMs: 20_000 },
  );
  assert.deepEqual(
    lines.slice(4).map((line) => [line.text, line.kind]),
    [
      ['INT. ATTIC - DAY', 'scene-heading'],
      ['(later)', 'parenthetical'],
      ['Dust falls.', 'dialogue'],
      ['', 'empty'],
      ['@MARA', 'character'],
      ['', 'empty'],
      ['She runs. /* cut', 'action'],
      ['this */ She stops.', 'action'],
    ],
  );
  await saveScreenshot(program, 'element-agreement-typed-forms-editor');

  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  // Waited for by a line that prints under any reading, so a wrong print fails below, not here.
  const sheets = await readSheetsOnceDrawn(program, 'Dust falls.');
  const runs = sheets.flatMap((sheet) => sheet.runs);
  const at = Object.fromEntries(runs.map(([text, left]) => [text.trim(), Math.round(left)]));
  const shown = JSON.stringify(runs);
  const margin = at['The kettle sings.'];
  // The heading at the margin as the one above it, not at a speaker's indent over a speech.
  assert.equal(at['INT. ATTIC - DAY'], at['INT. KITCHEN - NIGHT'], shown);
  assert.equal(at['INT. ATTIC - DAY'], margin, shown);
  // The forced name at a cue's indent, without its "@".
  assert.ok(at.MARA > margin, shown);
  assert.ok(!runs.some(([text]) => text.includes('@')), shown);
  // The words on either side of the boneyard on lines of their own, the boneyard nowhere.
  assert.equal(at['She runs.'], margin, shown);
  assert.equal(at['She stops.'], margin, shown);
  assert.ok(!runs.some(([text]) => /cut|this/.test(text)), shown);
  await saveScreenshot(program, 'element-agreement-typed-forms-read');
});
