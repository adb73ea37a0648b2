import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { titlePageLineCount } from './titlePage';
import { inTitlePage, titlePageLines } from './titlePageLines';

const fromScratch = (state: EditorState) => titlePageLineCount((i) => state.doc.line(i + 1).text, state.doc.lines);

/** A small pseudo-random source, so a failing sequence can be run again. */
function random(seed: number) {
  return () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
}

const PIECES = ['', '\n', '\n\n', 'x', 'Title: A', ' ', 'Draft: 2\nContact:', '  ', 'INT. HALL - DAY\n\n', ':'];

describe('the title page lines kept over edits', () => {
  it('agree with a count from scratch after every edit, whatever and wherever it is', () => {
    const next = random(7);
    for (let run = 0; run < 200; run++) {
      const start = ['Title: A\nAuthor: B\nDraft: 1\n\nShe waits.\n\nBEN\nHi.', '\n\nTitle: A\nCredit: by\n\nText', 'Text\n\nTitle: no', '\nTitle: only'][run % 4];
      let state = EditorState.create({ doc: start, extensions: [titlePageLines] });
      for (let edit = 0; edit < 30; edit++) {
        const length = state.doc.length;
        const from = Math.floor(next() * (length + 1));
        const to = Math.min(length, from + Math.floor(next() * 4));
        const insert = PIECES[Math.floor(next() * PIECES.length)];
        // Now and then two edits at once.
        const second = next() < 0.2 && to < length ? [{ from: length, insert: PIECES[Math.floor(next() * PIECES.length)] }] : [];
        const before = state.doc.toString();
        state = state.update({ changes: [{ from, to, insert }, ...second] }).state;
        expect(state.field(titlePageLines).count, `${JSON.stringify(before)} → ${JSON.stringify(state.doc.toString())}`).toBe(fromScratch(state));
      }
    }
  });

  it('tells the lines of a long title page from the lines below it, as the lines above them do', () => {
    const lines = ['Title: Front Matter', 'Notes:', ...Array.from({ length: 5000 }, (_, n) => `    Note ${n}`), '', 'INT. ROOM - DAY', '', 'She waits.'];
    let state = EditorState.create({ doc: lines.join('\n'), extensions: [titlePageLines] });
    // Typed inside the title page, then below it.
    state = state.update({ changes: { from: state.doc.line(100).to, insert: ' more' } }).state;
    state = state.update({ changes: { from: state.doc.length, insert: '\nBEN' } }).state;
    for (const number of [1, 100, 5002, 5003, 5004, state.doc.lines]) {
      const without = EditorState.create({ doc: state.doc });
      expect(inTitlePage(state, number), `line ${number}`).toBe(inTitlePage(without, number));
    }
    expect(state.field(titlePageLines).count).toBe(5002);
  });
});
