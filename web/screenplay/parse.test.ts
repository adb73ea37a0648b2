import { afterEach, describe, expect, it, vi } from 'vitest';
import { longScript } from './testing/longScript';
import { groupScriptBlocks } from './scriptModel';
import { lineKeys, parseFountainDocument, parseScriptElements } from './parse';
import type { ScriptToken } from './tokenTypes';

afterEach(() => {
  vi.restoreAllMocks();
});

const brief = (tokens: ScriptToken[]) =>
  tokens.map(({ type, text, scene_no, line_no, source_line }) => ({ type, text, scene_no, line_no, source_line }));

describe('parseFountainDocument', () => {
  it('keeps every field the tokeniser gives and derives its own numbers afresh', () => {
    const given: ScriptToken[] = [
      { type: 'title', text: 'A', is_title: true },
      { type: 'scene_heading', text: 'INT. HALL - DAY', scene_number: '4', scene_no: 9, line_no: 9, source_line: 99 },
      { type: 'section', text: 'Act', depth: 2 },
      { type: 'character', text: 'MARA', dual: 'left' },
      { type: 'transition', text: 'CUT TO:', transition: 'CUT TO:' },
    ];
    const text = 'Title: A\n\nINT. HALL - DAY #4#\n\n## Act\n\nMARA\n\nCUT TO:';
    const { tokens } = parseFountainDocument(text, { tokenize: () => given.map((token) => ({ ...token })) });
    expect(tokens).toEqual([
      { type: 'title', text: 'A', is_title: true },
      { type: 'scene_heading', text: 'INT. HALL - DAY', scene_number: '4', scene_no: 1, line_no: 1, source_line: 2 },
      { type: 'section', text: 'Act', depth: 2, scene_no: 1, line_no: 1 },
      { type: 'character', text: 'MARA', dual: 'left', scene_no: 1, line_no: 2, source_line: 6 },
      { type: 'transition', text: 'CUT TO:', transition: 'CUT TO:', scene_no: 1, line_no: 3, source_line: 8 },
    ]);
    // Copies: the tokeniser's records are left as they were.
    expect(given[1].scene_no).toBe(9);
  });

  it.each(['', '  \n\t\n'])('gives nothing for blank text %j', (text) => {
    expect(parseFountainDocument(text)).toEqual({ tokens: [], scenes: [], error: null });
  });

  it('numbers tokens by scene and ties them to the lines', () => {
    const text = ['FADE IN:', '', 'INT. HALL - DAY', 'She waits.', 'MARA', '(softly)', 'Hello.', '', 'CUT TO:'].join('\n');
    expect(brief(parseFountainDocument(text).tokens)).toEqual([
      { type: 'action', text: 'FADE IN:', scene_no: undefined, line_no: undefined, source_line: 0 },
      { type: 'scene_heading', text: 'INT. HALL - DAY', scene_no: 1, line_no: 1, source_line: 2 },
      { type: 'action', text: 'She waits.', scene_no: 1, line_no: 2, source_line: 3 },
      { type: 'dialogue_begin', text: undefined, scene_no: 1, line_no: 2, source_line: undefined },
      { type: 'character', text: 'MARA', scene_no: 1, line_no: 3, source_line: 4 },
      { type: 'parenthetical', text: '(softly)', scene_no: 1, line_no: 3, source_line: 5 },
      { type: 'dialogue', text: 'Hello.', scene_no: 1, line_no: 4, source_line: 6 },
      { type: 'dialogue_end', text: undefined, scene_no: 1, line_no: 4, source_line: undefined },
      { type: 'transition', text: 'CUT TO:', scene_no: 1, line_no: 5, source_line: 8 },
    ]);
  });

  it('ties every token to a line with its own text, never going back', () => {
    for (const text of [longScript(40), 'Title: T\n\nINT. A - DAY\n\nMARA\nOne.\nTwo.\n\nMARA\nOne.\n\n> X <\n\n~La\n~Lo']) {
      const keys = lineKeys(text);
      let previous = -1;
      let tied = 0;
      for (const token of parseFountainDocument(text).tokens) {
        if (token.source_line === undefined) continue;
        tied++;
        expect(keys[token.source_line]).toBe(lineKeys(token.text ?? token.transition ?? '')[0]);
        expect(token.source_line).toBeGreaterThanOrEqual(previous);
        previous = token.source_line;
      }
      expect(tied).toBeGreaterThan(5);
    }
  });

  it('gives identical headings each their own line', () => {
    const text = 'INT. HALL - DAY\n\nGo.\n\nINT. HALL - DAY\n\nGo.';
    const { tokens, scenes } = parseFountainDocument(text);
    expect(tokens.filter((token) => token.type === 'scene_heading').map((token) => token.source_line)).toEqual([0, 4]);
    expect(tokens.filter((token) => token.type === 'action').map((token) => token.source_line)).toEqual([2, 6]);
    expect(scenes.map((scene) => scene.lineNumber)).toEqual([1, 5]);
  });

  it('reads a forced heading with a scene number', () => {
    const { tokens, scenes } = parseFountainDocument('Intro.\n\n.hallway #12#\n\nDark.');
    expect(tokens[1]).toMatchObject({ type: 'scene_heading', text: 'hallway', scene_number: '12', source_line: 2 });
    expect(scenes).toEqual([{ sceneNo: 1, heading: 'hallway', anchor: 'scene-1', lineNumber: 3 }]);
  });

  it('ties a speech across lines to its first line and searches on after its last', () => {
    const text = 'MARA\nOne.\nTwo.\n\nBEN\nTwo.';
    const dialogue = parseFountainDocument(text).tokens.filter((token) => token.type === 'dialogue');
    expect(dialogue.map((token) => token.source_line)).toEqual([1, 5]);
  });

  it('counts lines of the writer text across a boneyard', () => {
    const text = 'Before.\n\n/* hidden\nMARA\nstill hidden */\n\nAfter.\n\nMARA\nHi.';
    const tokens = parseFountainDocument(text).tokens.filter((token) => token.source_line !== undefined);
    expect(tokens.map((token) => [token.text, token.source_line])).toEqual([
      ['Before.', 0],
      ['After.', 6],
      ['MARA', 8],
      ['Hi.', 9],
    ]);
  });

  it('matches scenes to heading lines by text when the tokeniser sees fewer headings', () => {
    // A heading glued under action reads as action to the tokeniser but as a heading to the classifier.
    const text = 'INT. A - DAY\n\nGo.\n\nGo on.\nINT. B - DAY\n\nINT. C - DAY\n\nEnd.';
    expect(parseFountainDocument(text).scenes).toEqual([
      { sceneNo: 1, heading: 'INT. A - DAY', anchor: 'scene-1', lineNumber: 1 },
      { sceneNo: 2, heading: 'INT. C - DAY', anchor: 'scene-2', lineNumber: 8 },
    ]);
  });

  it('runs out of heading lines gracefully and names empty headings', () => {
    const tokenize = () => [
      { type: 'scene_heading', text: 'ONE' },
      { type: 'scene_heading', text: '' },
      { type: 'scene_heading', text: 'THREE' },
    ];
    expect(parseFountainDocument('INT. ONE - DAY\n\nx', { tokenize }).scenes).toEqual([
      { sceneNo: 1, heading: 'ONE', anchor: 'scene-1', lineNumber: 1 },
      { sceneNo: 2, heading: 'Scene 2', anchor: 'scene-2', lineNumber: 2 },
      { sceneNo: 3, heading: 'THREE', anchor: 'scene-3', lineNumber: 3 },
    ]);
  });

  it('lists scenes from the heading lines when the tokens hold none', () => {
    const tokenize = () => [{ type: 'action', text: 'everything' }];
    expect(parseFountainDocument('INT. HALL #4#\n\n.\n\n.yard', { tokenize }).scenes).toEqual([
      { sceneNo: 1, heading: 'INT. HALL', anchor: 'scene-1', lineNumber: 1 },
      { sceneNo: 2, heading: 'yard', anchor: 'scene-2', lineNumber: 5 },
    ]);
  });
});

describe('parseFountainDocument on scripts as writers write them', () => {
  // Elements as [type, text], speech markers left out.
  const elements = (tokens: ScriptToken[]) =>
    tokens.filter((token) => !token.is_title && !token.type.startsWith('dialogue_')).map((token) => [token.type, token.text]);

  it.each([
    {
      name: 'a title value on an indented line',
      text: 'Title:\n    THE LONG NIGHT\nAuthor: A. Writer\n\nINT. A - DAY\n\nShe waits.\n',
      title: { title: 'THE LONG NIGHT', authors: ['A. Writer'] },
      body: [['scene_heading', 'INT. A - DAY'], ['action', 'She waits.']],
    },
    {
      name: 'tab-indented notes before a copyright',
      text: 'Title: X\nNotes:\n\tFIRST DRAFT\n\tfor the table read\n\tNOT FOR SALE\nCopyright: 2024 ME\n\nINT. A - DAY\n\nShe waits.',
      title: { title: 'X', notes: 'FIRST DRAFT\nfor the table read\nNOT FOR SALE', copyright: '2024 ME' },
      body: [['scene_heading', 'INT. A - DAY'], ['action', 'She waits.']],
    },
    {
      name: 'capitals inside action',
      text: 'INT. A - DAY\n\nHe looks up.\nBANG!\nThe window shatters.',
      title: null,
      body: [['scene_heading', 'INT. A - DAY'], ['action', 'He looks up.\nBANG!\nThe window shatters.']],
    },
    {
      name: 'an EXT/INT heading',
      text: 'EXT/INT. SORORITY HOUSE - THE DOORWAY #7#\nShe waits.\n\nE/I CAR - NIGHT\n\nGone.',
      title: null,
      body: [
        ['scene_heading', 'EXT/INT. SORORITY HOUSE - THE DOORWAY'],
        ['action', 'She waits.'],
        ['scene_heading', 'E/I CAR - NIGHT'],
        ['action', 'Gone.'],
      ],
    },
    {
      name: 'a cue followed by a lyric',
      text: 'INT. A - DAY\n\nBOB\n~sing it\n',
      title: null,
      body: [['scene_heading', 'INT. A - DAY'], ['character', 'BOB'], ['lyrics', 'sing it']],
    },
  ])('$name', ({ text, title, body }) => {
    const parsed = parseFountainDocument(text);
    expect(parsed.error).toBeNull();
    expect(elements(parsed.tokens)).toEqual(body);
    const { titlePage } = groupScriptBlocks(parsed.tokens);
    if (title === null) expect(titlePage).toBeNull();
    else expect(titlePage).toMatchObject(title);
  });

  it('lists an EXT/INT heading as the scene the editor numbers', () => {
    const text = 'INT. A - DAY\n\nGo.\n\nEXT/INT. B - NIGHT\n\nStop.\n\nEXT. C - DAY';
    expect(parseFountainDocument(text).scenes.map(({ sceneNo, heading, lineNumber }) => [sceneNo, heading, lineNumber])).toEqual([
      [1, 'INT. A - DAY', 1],
      [2, 'EXT/INT. B - NIGHT', 5],
      [3, 'EXT. C - DAY', 9],
    ]);
    const tokens = parseFountainDocument(text).tokens;
    expect(tokens.find((token) => token.text === 'Stop.')).toMatchObject({ scene_no: 2, source_line: 6 });
  });
});

// The tokeniser reads a paragraph with a white-space line at either end as empty space and drops all
// of it; a two-space line closing a speech is the writer's blank line in it.
describe('parseFountainDocument on white-space lines at the ends of a paragraph', () => {
  const printedWords = (text: string) => (text.match(/[\p{L}\p{N}]+/gu) ?? []).sort();
  const tokenWords = (tokens: ScriptToken[]) => printedWords(tokens.map((token) => token.text ?? '').join('\n'));
  // Elements as [type, text] or [type] when it has none; speech begin and end markers left out.
  const elements = (tokens: ScriptToken[]) =>
    tokens
      .filter((token) => !token.type.startsWith('dialogue_'))
      .map((token) => (token.text === undefined ? [token.type] : [token.type, token.text]));
  const speech = (cue: string, dialogue: string) => [['character', cue], ['dialogue', dialogue]];

  it.each([
    {
      name: 'a speech closing with a two-space line',
      text: 'ANN\nOne.\n  \n\nAfter.',
      body: [...speech('ANN', 'One.\n'), ['action', 'After.']],
    },
    {
      name: 'a speech closing with several two-space lines',
      text: 'ANN\nOne.\n  \nTwo.\n  \n  \n\nAfter.',
      body: [...speech('ANN', 'One.\n\nTwo.\n\n'), ['action', 'After.']],
    },
    {
      name: 'a speech with a parenthetical, closing with a two-space line',
      text: 'ANN\n(quietly)\nOne.\n  \n\nAfter.',
      body: [['character', 'ANN'], ['parenthetical', '(quietly)'], ['dialogue', 'One.\n'], ['action', 'After.']],
    },
    {
      name: 'a two-space line before a page break',
      text: 'ANN\nOne.\n  \n\n===\n\nAfter.',
      body: [...speech('ANN', 'One.\n'), ['page_break'], ['action', 'After.']],
    },
    {
      name: 'a two-space line ending the script',
      text: 'INT. HALL - DAY\n\nANN\nOne.\n  \n',
      body: [['scene_heading', 'INT. HALL - DAY'], ...speech('ANN', 'One.\n')],
    },
    {
      name: 'side-by-side speeches each closing with a two-space line',
      text: 'ANN\nOne.\n  \n\nBEN ^\nTwo.\n  \n\nAfter.',
      body: [['dual_dialogue_begin'], ...speech('ANN', 'One.\n'), ...speech('BEN', 'Two.\n'), ['dual_dialogue_end'], ['action', 'After.']],
    },
    { name: 'Windows line breaks', text: 'ANN\r\nOne.\r\n  \r\n\r\nAfter.\r\n', body: [...speech('ANN', 'One.\n'), ['action', 'After.']] },
    { name: 'action closing with a two-space line', text: 'Door opens.\n  \n\nAfter.', body: [['action', 'Door opens.\n'], ['action', 'After.']] },
    {
      name: 'a lyric closing with a two-space line',
      text: 'ANN\n~La la\n  \n\nAfter.',
      body: [['character', 'ANN'], ['lyrics', 'La la'], ['action', 'After.']],
    },
    {
      name: 'a heading closing with a two-space line',
      text: 'INT. HALL - DAY\n  \n\nAfter.',
      body: [['scene_heading', 'INT. HALL - DAY'], ['action', 'After.']],
    },
    {
      name: 'a two-space line opening a speech’s paragraph',
      text: 'Door opens.\n\n  \nANN\nOne.',
      body: [['action', 'Door opens.'], ...speech('ANN', 'One.')],
    },
    { name: 'a two-space line opening the script', text: '  \n\nANN\nOne.', body: speech('ANN', 'One.') },
    { name: 'a space line opening the script', text: ' \n\nDoor opens.', body: [['action', 'Door opens.']] },
    { name: 'a two-space line below the title page', text: 'Title: X\n\n\n  \nDoor opens.', body: [['action', 'Door opens.']] },
  ])('keeps every word of $name', ({ text, body }) => {
    const { tokens, error } = parseFountainDocument(text);
    expect(error).toBeNull();
    expect(tokenWords(tokens)).toEqual(printedWords(text.replace(/^Title:/, '')));
    expect(elements(tokens.filter((token) => !token.is_title))).toEqual(body);
  });

  it('ties the speech to its lines and keeps the next element on its own', () => {
    const tokens = parseFountainDocument('INT. HALL - DAY\n\nANN\nOne.\n  \n\nAfter.').tokens;
    expect(brief(tokens).filter((token) => token.text !== undefined)).toEqual([
      { type: 'scene_heading', text: 'INT. HALL - DAY', scene_no: 1, line_no: 1, source_line: 0 },
      { type: 'character', text: 'ANN', scene_no: 1, line_no: 2, source_line: 2 },
      { type: 'dialogue', text: 'One.\n', scene_no: 1, line_no: 3, source_line: 3 },
      { type: 'action', text: 'After.', scene_no: 1, line_no: 4, source_line: 6 },
    ]);
  });

  // Every short script of these lines, each line ending in a line feed or a carriage return and one.
  it('keeps every word of every short script of speeches and white-space lines', () => {
    const lines = ['ANN', 'BEN ^', 'One.', '===', '', '  ', '   ', '\t'];
    const lost: string[] = [];
    const visit = (text: string, depth: number): void => {
      if (depth > 0) {
        const { tokens } = parseScriptElements(text);
        if (tokenWords(tokens).join(' ') !== printedWords(text).join(' ')) lost.push(text);
      }
      if (depth === 4) return;
      for (const line of lines) visit(`${text}${line}${depth % 2 === 0 ? '\n' : '\r\n'}`, depth + 1);
    };
    visit('', 0);
    expect(lost).toEqual([]);
  });
});

describe('parseFountainDocument when the tokeniser fails', () => {
  const text = ['INT. HALL - DAY', 'She waits.', '', 'MARA', '(softly)', 'Hi.', '', '~ La la', '', 'CUT TO:', '', '# Act', '', '.yard'].join('\n');

  it.each([
    ['an error', new Error('Bad input.\nPlease submit an issue to https://example.invalid/issues'), 'Bad input.'],
    ['a bare value', 'broken', 'broken'],
  ])('falls back to the classifier on %s', (_, thrown, message) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const parsed = parseFountainDocument(text, {
      tokenize: () => {
        throw thrown;
      },
    });
    expect(parsed.error).toBe(message);
    expect(log).toHaveBeenCalledWith('Failed to parse fountain document', thrown);
    expect(parsed.tokens).toEqual([
      { type: 'scene_heading', text: 'INT. HALL - DAY', scene_no: 1, line_no: 1, source_line: 0 },
      { type: 'action', text: 'She waits.', scene_no: 1, line_no: 2, source_line: 1 },
      { type: 'character', text: 'MARA', scene_no: 1, line_no: 3, source_line: 3 },
      { type: 'parenthetical', text: '(softly)', scene_no: 1, line_no: 3, source_line: 4 },
      { type: 'dialogue', text: 'Hi.', scene_no: 1, line_no: 4, source_line: 5 },
      { type: 'lyrics', text: 'La la', scene_no: 1, line_no: 5, source_line: 7 },
      { type: 'transition', text: 'CUT TO:', transition: 'CUT TO:', scene_no: 1, line_no: 6, source_line: 9 },
      { type: 'scene_heading', text: '.yard', scene_no: 2, line_no: 1, source_line: 13 },
    ]);
    expect(parsed.scenes).toEqual([
      { sceneNo: 1, heading: 'INT. HALL - DAY', anchor: 'scene-1', lineNumber: 1 },
      { sceneNo: 2, heading: 'yard', anchor: 'scene-2', lineNumber: 14 },
    ]);
  });
});

describe('parseScriptElements', () => {
  const withoutLines = (tokens: ScriptToken[]) => tokens.map(({ source_line: _line, ...token }) => token);

  it.each([
    ['the long script', longScript(), undefined],
    ['a script the tokeniser fails on', 'INT. HALL - DAY\nShe waits.\n\nMARA\nHi.', new Error('Bad input.')],
    ['blank text', ' \n', undefined],
  ])('gives the same numbered elements as the full parse for %s, untied to lines', (_name, text, thrown) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const options = thrown
      ? {
          tokenize: () => {
            throw thrown;
          },
        }
      : {};
    const full = parseFountainDocument(text, options);
    const elements = parseScriptElements(text, options);
    expect(elements.error).toBe(full.error);
    expect(elements.tokens).toEqual(withoutLines(full.tokens));
    expect(elements.tokens.some((token) => token.source_line !== undefined)).toBe(false);
  });
});

describe('lineKeys', () => {
  it.each([
    ['  .hallway #12#  ', 'HALLWAY'],
    ['MARA ^', 'MARA'],
    ['> THE   END <', 'THE END'],
    ['@McNAB', 'MCNAB'],
    ['*bold* and _under_ \\*star\\*', 'BOLD AND UNDER *STAR*'],
    ['Some [[note]] text', 'SOME TEXT'],
    ['~ La la', 'LA LA'],
    ['Tab\tand no-break\u00a0 spaces', 'TAB AND NO-BREAK SPACES'],
    ['. ^', ''],
  ])('%j gives %j', (line, key) => {
    expect(lineKeys(line)).toEqual([key]);
  });

  it('keeps line count across boneyard and notes', () => {
    expect(lineKeys('a /* x\ny */ b\nc [[n\nm]] d')).toEqual(['A', 'B', 'C', 'D']);
  });
});
