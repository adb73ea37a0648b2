import { readFileSync } from 'node:fs';
import { Lexer, rules } from 'fountain-js';
import { describe, expect, it } from 'vitest';
import { longScript } from './testing/longScript';
import { cleanTokenizerMessage, tokenizeFountain, tokenizeFountainBefore } from './tokenize';
import type { ScriptToken } from './tokenTypes';

// What the rest of the model relies on the Fountain library to produce. A
// library upgrade that changes any of these should fail here first.
describe('Fountain library contract', () => {
  const cases: Array<{ name: string; text: string; tokens: ScriptToken[] }> = [
    {
      name: 'title page keys, repeated keys and indented continuations',
      text: 'Title: A\nTitle: B\nAuthor: X\nAuthors:\n   Y\n   Z\nDraft date: 1 May\nFormat: Feature\n\nINT. HALL - DAY\n\nText.',
      tokens: [
        { type: 'title', text: 'A', is_title: true },
        { type: 'title', text: 'B', is_title: true },
        { type: 'author', text: 'X', is_title: true },
        { type: 'authors', text: 'Y\nZ', is_title: true },
        { type: 'draft_date', text: '1 May', is_title: true },
        { type: 'format', text: 'Feature', is_title: true },
        { type: 'scene_heading', text: 'INT. HALL - DAY' },
        { type: 'action', text: 'Text.' },
      ],
    },
    {
      name: 'scene numbers and forced headings',
      text: 'INT. HALL - DAY #1A#\n\n.hallway\n\nEST. PORT - DAWN',
      tokens: [
        { type: 'scene_heading', text: 'INT. HALL - DAY', scene_number: '1A' },
        { type: 'scene_heading', text: 'hallway' },
        { type: 'scene_heading', text: 'EST. PORT - DAWN' },
      ],
    },
    {
      name: 'forced action, tabs, emphasis and inline notes kept',
      text: '!LOUD NOISE\n  \tIndented *bold* _u_ [[inline]]',
      tokens: [{ type: 'action', text: 'LOUD NOISE\n      Indented *bold* _u_ [[inline]]' }],
    },
    {
      name: 'a speech: cue with extension, parenthetical, joined dialogue, joined lyrics',
      text: 'MARA (V.O.)\n(softly)\nHello.\nAgain.\n~Sing\n~Song',
      tokens: [
        { type: 'dialogue_begin' },
        { type: 'character', text: 'MARA (V.O.)' },
        { type: 'parenthetical', text: '(softly)' },
        { type: 'dialogue', text: 'Hello.\nAgain.' },
        { type: 'lyrics', text: 'Sing\nSong' },
        { type: 'dialogue_end' },
      ],
    },
    {
      name: 'forced cue loses its @',
      text: '@McNAB\nRight.',
      tokens: [
        { type: 'dialogue_begin' },
        { type: 'character', text: 'McNAB' },
        { type: 'dialogue', text: 'Right.' },
        { type: 'dialogue_end' },
      ],
    },
    {
      name: 'side-by-side speeches',
      text: 'MARA\nHi.\n\nBEN ^\nHo.',
      tokens: [
        { type: 'dual_dialogue_begin' },
        { type: 'dialogue_begin', dual: 'left' },
        { type: 'character', text: 'MARA' },
        { type: 'dialogue', text: 'Hi.' },
        { type: 'dialogue_end' },
        { type: 'dialogue_begin', dual: 'right' },
        { type: 'character', text: 'BEN' },
        { type: 'dialogue', text: 'Ho.' },
        { type: 'dialogue_end' },
        { type: 'dual_dialogue_end' },
      ],
    },
    {
      name: 'transitions and centred text',
      text: 'CUT TO:\n\n> BURN TO WHITE\n\nFADE OUT.\n\n> THE END <',
      tokens: [
        { type: 'transition', text: 'CUT TO:' },
        { type: 'transition', text: 'BURN TO WHITE' },
        { type: 'transition', text: 'FADE OUT.' },
        { type: 'centered', text: 'THE END' },
      ],
    },
    {
      name: 'sections, synopses, notes, lyrics and page breaks',
      text: '## Act\n\n= syn\n\n[[a note]]\n\n~La la\n~Lo lo\n\n===',
      tokens: [
        { type: 'section', text: 'Act', depth: 2 },
        { type: 'synopsis', text: 'syn' },
        { type: 'note', text: 'a note' },
        { type: 'lyrics', text: 'La la\nLo lo' },
        { type: 'page_break' },
      ],
    },
    {
      name: 'boneyard removed, on one line and across lines',
      text: '/* gone */\n\nText.\n\n/* across\nlines */\nMore.',
      tokens: [
        { type: 'action', text: 'Text.' },
        { type: 'action', text: 'More.' },
      ],
    },
    {
      name: 'a capitals line after a blank line is no longer speech',
      text: 'MARA\nHello.\n\nSTOP!',
      tokens: [
        { type: 'dialogue_begin' },
        { type: 'character', text: 'MARA' },
        { type: 'dialogue', text: 'Hello.' },
        { type: 'dialogue_end' },
        { type: 'action', text: 'STOP!' },
      ],
    },
  ];

  it.each(cases)('$name', ({ text, tokens }) => {
    expect(tokenizeFountain(text)).toEqual(tokens);
  });

  it('gives plain records, not library instances', () => {
    for (const token of tokenizeFountain('MARA\nHi.\n\nBEN ^\nHo.')) {
      expect(Object.getPrototypeOf(token)).toBe(Object.prototype);
      expect(Object.values(token)).not.toContain(undefined);
    }
  });
});

/** The library's own one-call lexer, for comparison. */
function libraryTokens(text: string): ScriptToken[] {
  (Lexer as unknown as { lastLineWasDualDialogue: boolean }).lastLineWasDualDialogue = false;
  rules.blank_lines.lastIndex = 0;
  const [title, script] = Lexer.tokenize(text);
  return JSON.parse(JSON.stringify([...title, ...script])) as ScriptToken[];
}

describe('tokenizeFountain', () => {
  it.each([
    ['a long script with every element', longScript(30)],
    ['speeches paired across many paragraphs', Array.from({ length: 200 }, (_, i) => `A${i}\nx\n\nB${i} ^\ny\n\nAction ${i}.`).join('\n\n')],
  ])('matches the library lexer on %s', (_, text) => {
    expect(tokenizeFountain(text)).toEqual(libraryTokens(text));
  });

  // The library drops a paragraph with a white-space line at either end, so these are held to
  // the whole text lexed in one run instead.
  it.each([
    ['paragraphs led by white space lines', Array.from({ length: 120 }, (_, i) => `  \nLine ${i}\n  \n\nMARA ^\nHi ${i}.\n  \n`).join('\n')],
    ['paragraphs opening with a white-space line', Array.from({ length: 120 }, (_, i) => `MARA\nHi ${i}.\n\n  \nIndented ${i}.`).join('\n\n')],
    ['paragraphs closing with a white-space line', Array.from({ length: 120 }, (_, i) => `Text ${i}.\n  \n\nNext ${i}.`).join('\n\n')],
    ['paragraphs of white space alone', Array.from({ length: 120 }, (_, i) => `Text ${i}.\n\n  \n\n  \n\n \n`).join('\n\n')],
    ['headings over a two-space line', Array.from({ length: 120 }, (_, i) => `INT. ROOM ${i} - DAY\n  \nMARA ^\nHi ${i}.\n  `).join('\n\n')],
  ])('lexes %s in runs as in one run', (_, text) => {
    const tokens = tokenizeFountain(text);
    expect(tokens).toEqual(tokenizeFountainBefore(text, false, Infinity).tokens);
    expect(tokens.filter((token) => token.type === 'spaces')).toEqual([]);
    expect(JSON.stringify(tokens)).not.toMatch(/[\uE000-\uE002]/);
  });

  const speech = (cue: string, ...parts: ScriptToken[]): ScriptToken[] => [
    { type: 'dialogue_begin' },
    { type: 'character', text: cue },
    ...parts,
    { type: 'dialogue_end' },
  ];
  it.each([
    ['only a lyric', 'BOB\n~sing it', speech('BOB', { type: 'lyrics', text: 'sing it' })],
    [
      'lyrics, then dialogue',
      'BOB\n~sing it\n~again\nThen talk.',
      speech('BOB', { type: 'lyrics', text: 'sing it\nagain' }, { type: 'dialogue', text: 'Then talk.' }),
    ],
    ['only a parenthetical', 'BOB\n(beat)', speech('BOB', { type: 'parenthetical', text: '(beat)' })],
    [
      'a lyric speech among others',
      'A.\n\nBOB (V.O.)\n~la\n\nBEN\nHi.',
      [
        { type: 'action', text: 'A.' },
        ...speech('BOB (V.O.)', { type: 'lyrics', text: 'la' }),
        ...speech('BEN', { type: 'dialogue', text: 'Hi.' }),
      ],
    ],
  ])('reads a speech of %s', (_, text, tokens) => {
    expect(tokenizeFountain(text)).toEqual(tokens);
  });

  it.each([
    ['a value line holding a colon', 'Source:\n    MoviePoet.com contest\n    Theme: a kiss\nDraft date: 1\n\nINT. A', 'MoviePoet.com contest\nTheme: a kiss'],
    ['a tab-indented value line with two colons', 'Title:\n\tPart: one: two\n\nB.', 'Part: one: two'],
  ])('keeps %s in the title-page value it continues', (_, text, value) => {
    const tokens = tokenizeFountain(text);
    expect(tokens[0]).toMatchObject({ is_title: true, text: value });
    expect(tokens.filter((token) => token.is_title === true).map((token) => token.type)).not.toContain('theme');
    expect(JSON.stringify(tokens)).not.toContain('\uE001');
  });

  it('leaves a colon in the script below the title page as written', () => {
    const tokens = tokenizeFountain('Title: X\n\n    Note: indented action.');
    expect(tokens.at(-1)?.text).toContain('Note: indented action.');
  });

  it('pairs a side-by-side speech that opens with a lyric', () => {
    const tokens = tokenizeFountain('MARA\nHi.\n\nBEN ^\n~Ho');
    expect(tokens.map((token) => token.type)).toEqual([
      'dual_dialogue_begin',
      'dialogue_begin',
      'character',
      'dialogue',
      'dialogue_end',
      'dialogue_begin',
      'character',
      'lyrics',
      'dialogue_end',
      'dual_dialogue_end',
    ]);
    expect(tokens[7].text).toBe('Ho');
  });

  it('does not carry a side-by-side speech into the next script', () => {
    tokenizeFountain('BEN ^\nHi.');
    const next = tokenizeFountain('MARA\nHello.');
    expect(next.map((token) => token.type)).toEqual(['dialogue_begin', 'character', 'dialogue', 'dialogue_end']);
    expect(next[0].dual).toBeUndefined();
  });

  it('drops the library request to report errors upstream', () => {
    expect(
      cleanTokenizerMessage(
        "Cannot read properties of undefined (reading 'replace')\nPlease submit an issue to https://example.invalid/issues",
      ),
    ).toBe("Cannot read properties of undefined (reading 'replace')");
    expect(cleanTokenizerMessage('Plain message.')).toBe('Plain message.');
  });
});

// The bridge resets two private fields of the library's lexer class and feeds its script lexer
// runs of paragraphs, last first. The library is pinned to one version; an upgrade must pass here.
describe('the lexer state the bridge relies on', () => {
  const lexer = Lexer as unknown as { lastLineWasDualDialogue?: boolean; scanIndex?: number };
  const packageFile = (path: string) => JSON.parse(readFileSync(new URL(path, import.meta.url), 'utf8')) as Record<string, unknown>;

  it('is the pinned version of the library', () => {
    const pinned = (packageFile('../package.json').dependencies as Record<string, string>)['fountain-js'];
    expect(pinned).toMatch(/^\d+\.\d+\.\d+$/);
    expect(packageFile('../node_modules/fountain-js/package.json').version).toBe(pinned);
  });

  it('keeps the title page’s end in scanIndex', () => {
    lexer.scanIndex = 0;
    const source = 'Title: A\nAuthor: B\n\nINT. HALL - DAY';
    Lexer.tokenizeTitlePage(source);
    expect(source.substring(lexer.scanIndex ?? -1)).toMatch(/^\s*INT\. HALL - DAY$/);
  });

  it('carries the "^" pairing flag from one script call to the next, which is why it is reset', () => {
    lexer.lastLineWasDualDialogue = false;
    const right = Lexer.tokenizeScript('BEN ^\nThen when?') as ScriptToken[];
    expect(right.find((token) => token.type === 'dialogue_begin')?.dual).toBe('right');
    expect(lexer.lastLineWasDualDialogue).toBe(true);
    // The run before it (lexed after it) takes the left side from the flag.
    const left = Lexer.tokenizeScript('MARA\nNot tonight.') as ScriptToken[];
    expect(left.find((token) => token.type === 'dialogue_begin')?.dual).toBe('left');
    expect(left[0].type).toBe('dual_dialogue_begin');
    expect(lexer.lastLineWasDualDialogue).toBe(false);
  });
});
