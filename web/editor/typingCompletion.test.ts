import { afterEach, describe, expect, it, vi } from 'vitest';
import { CompletionContext, completionStatus, currentCompletions, type Completion } from '@codemirror/autocomplete';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { setCueWaiting } from './cueWaiting';
import { lineKindExtension, lineKindField } from './lineKinds';
import { screenplayTypingExtension } from './screenplayTyping';
import { parseCursor } from './testing/editorDriver';
import './testing/domShims';
import { completionStatistics, computeCompletionStatistics, screenplayCompletionSource } from './typingCompletion';

const SCRIPT = [
  'INT. KITCHEN - NIGHT',
  '',
  'MARA',
  'Hi.',
  '',
  'MARCUS',
  'Hey.',
  '',
  'EXT. GARDEN - DAY',
  '',
  'MARA',
  'Look.',
  '',
  'MAX',
  'What?',
  '',
  'EXT. GARDEN - DAWN',
  '',
  'MARCUS',
  'Nothing.',
  '',
].join('\n');

function stateAt(marked: string, waiting = false): EditorState {
  const { doc, cursor } = parseCursor(marked);
  let state = EditorState.create({
    doc,
    selection: EditorSelection.cursor(cursor),
    extensions: [lineKindExtension(), screenplayTypingExtension()],
  });
  if (waiting) state = state.update({ effects: setCueWaiting.of(state.doc.lineAt(cursor).number) }).state;
  return state;
}

interface Offered {
  from: number;
  labels: string[];
  details: Array<string | undefined>;
}

function offered(marked: string, waiting = false): Offered | null {
  const state = stateAt(marked, waiting);
  const result = screenplayCompletionSource(new CompletionContext(state, state.selection.main.head, false));
  if (!result) return null;
  return {
    from: result.from,
    labels: result.options.map((option) => option.label),
    details: result.options.map((option) => option.detail),
  };
}

describe('what is offered', () => {
  it('offers characters by frequency then recency, then the transitions, for a cue typed after a blank line', () => {
    const result = offered(`${SCRIPT}\nMA|`);
    expect(result?.labels).toEqual(['MARCUS', 'MARA', 'MAX', 'MATCH CUT TO:']);
    expect(result?.details).toEqual(['character', 'character', 'character', 'transition']);
    expect(result?.from).toBe(SCRIPT.length + 1);
  });

  it('leaves out a character whose only line is the one being typed', () => {
    expect(offered('Action.\n\nZED\nHi.\n\nZEDD|')).toBe(null);
    expect(offered('Action.\n\nZEDD\nHi.\n\nZE|')?.labels).toEqual(['ZEDD']);
  });

  it('offers only names on the waiting line and after a forcing "@"', () => {
    expect(offered(`${SCRIPT}\nMA|`, true)?.labels).toEqual(['MARCUS', 'MARA', 'MAX']);
    const forced = offered(`${SCRIPT}\n@ma|`);
    expect(forced?.labels).toEqual(['MARCUS', 'MARA', 'MAX']);
    expect(forced?.from).toBe(SCRIPT.length + 2);
    expect(offered(`${SCRIPT}\n|`, true)?.labels).toEqual(['MARCUS', 'MARA', 'MAX']);
  });

  it('offers the extensions inside an open parenthesis', () => {
    const result = offered(`${SCRIPT}\nMARA (V|`);
    expect(result?.labels).toEqual(['V.O.)']);
    expect(result?.from).toBe(SCRIPT.length + 'MARA ('.length + 1);
    expect(offered(`${SCRIPT}\nMARA (|`)?.labels).toEqual(['V.O.)', 'O.S.)', "CONT'D)", 'O.C.)']);
  });

  it('offers heading prefixes, then locations, then the script’s times followed by the usual ones', () => {
    expect(offered(`${SCRIPT}\nIN|`)?.labels).toEqual(['INT.', 'INT./EXT.']);
    expect(offered(`${SCRIPT}\nIN|`)?.details).toEqual(['scene heading', 'scene heading']);
    expect(offered(`${SCRIPT}\nINT. |`)?.labels).toEqual(['GARDEN', 'KITCHEN']);
    expect(offered(`${SCRIPT}\nINT. K|`)?.labels).toEqual(['KITCHEN']);
    const times = offered(`${SCRIPT}\nINT. KITCHEN - |`);
    expect(times?.labels).toEqual(['DAWN', 'DAY', 'NIGHT', 'CONTINUOUS', 'LATER', 'MORNING', 'EVENING', 'MOMENTS LATER', 'SAME']);
    expect(times?.details[0]).toBe('time');
    expect(offered(`${SCRIPT}\nINT. KITCHEN - N|`)?.labels).toEqual(['NIGHT']);
  });

  it('offers nothing once the text is complete', () => {
    expect(offered(`${SCRIPT}\nINT. KITCHEN|`)).toBe(null);
    expect(offered(`${SCRIPT}\nINT. KITCHEN - NIGHT|`)).toBe(null);
    expect(offered(`${SCRIPT}\nMARA|`)).toBe(null);
  });

  it.each([
    ['under a line of text', `${SCRIPT}\nAction.\nMA|`],
    ['in dialogue', `${SCRIPT}\nMARA\nMA|`],
    ['with the cursor inside the line', `${SCRIPT}\nMA|RA`],
    ['after leading white space', `${SCRIPT}\n MA|`],
    ['after a dual marker', `${SCRIPT}\nMARA ^|`],
    ['in the title page', 'Title: X\nMA|'],
    ['in a boneyard', '/*\n\nMA|\n*/'],
    ['in lower case without a forcing mark', `${SCRIPT}\nma|`],
    ['for a single capital', `${SCRIPT}\nM|`],
  ])('offers nothing %s', (_name, marked) => {
    expect(offered(marked)).toBe(null);
  });
});

describe('choosing a suggestion', () => {
  let view: EditorView | null = null;
  afterEach(() => {
    view?.destroy();
    view = null;
    vi.useRealTimers();
  });

  function choose(marked: string, label: string): Completion {
    view = new EditorView({ state: stateAt(marked), parent: document.body });
    const { state } = view;
    const result = screenplayCompletionSource(new CompletionContext(state, state.selection.main.head, false));
    const option = result?.options.find((o) => o.label === label);
    if (!result || !option || typeof option.apply !== 'function') throw new Error(`no ${label}`);
    option.apply(view, option, result.from, result.to ?? state.selection.main.head);
    return option;
  }

  it('completes the prefix with a space and at once offers the locations, then the time', async () => {
    vi.useFakeTimers();
    choose(`${SCRIPT}\nIN|`, 'INT.');
    expect(view!.state.doc.toString().endsWith('\nINT. ')).toBe(true);
    expect(completionStatus(view!.state)).not.toBe(null);
    await vi.advanceTimersByTimeAsync(100);
    expect(currentCompletions(view!.state).map((c) => c.label)).toEqual(['GARDEN', 'KITCHEN']);
    view!.destroy();

    choose(`${SCRIPT}\nINT. KIT|`, 'KITCHEN');
    expect(view!.state.doc.toString().endsWith('\nINT. KITCHEN - ')).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(currentCompletions(view!.state)[0]?.label).toBe('DAWN');
  });

  it('writes a chosen cue so that it reads as one', () => {
    choose('Action.\n\n@JOSÉ\nHola.\n\nJO|', 'JOSÉ');
    expect(view!.state.doc.toString().endsWith('\nJOSÉ')).toBe(true);
    view!.destroy();
    choose(`${SCRIPT}\n@ma|`, 'MARA');
    expect(view!.state.doc.toString().endsWith('\n@MARA')).toBe(true);
    expect(view!.state.selection.main.head).toBe(view!.state.doc.length);
  });
});

describe('the statistics of a long script', () => {
  it('stay those of the whole script through edits to cues and headings, here and above', () => {
    const scene = (n: number) => [`INT. ROOM ${n % 7} - ${n % 2 ? 'DAY' : 'NIGHT'}`, '', `NAME${n % 11}`, 'Hello.', ''];
    const text = Array.from({ length: 900 }, (_, n) => scene(n).join('\n')).join('\n');
    let state = EditorState.create({ doc: text, extensions: [lineKindField] });
    const expectWhole = () => {
      const { list } = state.field(lineKindField);
      expect(completionStatistics(state)).toEqual(
        computeCompletionStatistics((index) => state.doc.line(index + 1).text, list.toArray()),
      );
    };
    expectWhole();
    const edits: Array<(doc: EditorState['doc']) => { from: number; to?: number; insert?: string }> = [
      (doc) => ({ from: doc.line(2003).to, insert: 'X' }), // a cue in the middle renamed
      (doc) => ({ from: doc.line(3001).from + 5, to: doc.line(3001).from + 9, insert: 'HALL' }), // a location
      (doc) => ({ from: doc.line(10).from, insert: '\n\nNEWCOMER\nHi.\n' }), // lines added above
      (doc) => ({ from: doc.line(1).from, to: doc.line(6).from }), // the first scene cut
    ];
    for (const edit of edits) {
      const change = edit(state.doc);
      // The cursor goes there first, as the writer's does.
      state = state.update({ selection: { anchor: change.to ?? change.from } }).state;
      const head = change.from + (change.insert?.length ?? 0);
      state = state.update({ changes: change, selection: { anchor: head } }).state;
      expectWhole();
    }
    // A replace-all renaming a cue and a location in every scene, the cursor left where it was.
    const renamed = [...state.doc.toString().matchAll(/NAME3$|ROOM 2/gm)].map((match) => ({
      from: match.index,
      to: match.index + match[0].length,
      insert: match[0] === 'NAME3' ? 'NAMEX' : 'HALL 2',
    }));
    expect(renamed.length).toBeGreaterThan(100);
    state = state.update({ changes: renamed }).state;
    expectWhole();
  });
});
