import { describe, expect, it, vi } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import * as parse from '../parse';
import type { ScriptToken } from '../tokenTypes';
import { parseEmphasis, type EmphasisRun } from './emphasis';
import { escapeXml, fountainToFdx, SIMPLIFIED_FDX_WARNING } from './fdxExport';
import { fdxToFountain } from './fdxImport';
import { convertFdxFile } from './fileConversion';
import {
  FDX_CONTENT_ERROR,
  FDX_NO_CALLBACKS_ERROR,
  FDX_PARSE_ERROR,
  FDX_ROOT_ERROR,
  readFinalDraft,
  type FdxCallbacks,
} from './fdxReader';

vi.mock('../parse', async (importOriginal) => {
  const real = await importOriginal<typeof import('../parse')>();
  return { ...real, parseFountainDocument: vi.fn(real.parseFountainDocument) };
});

const SKIPPED = new Set(['dialogue_begin', 'dialogue_end', 'spaces']);

/** What a reader of the script sees: element types and texts, in order. */
function elements(fountain: string): Array<[string, string]> {
  return parse
    .parseFountainDocument(fountain)
    .tokens.filter((token: ScriptToken) => !SKIPPED.has(token.type) && !token.is_title)
    .map((token) => [token.type + (token.dual ? `:${token.dual}` : ''), token.text ?? '']);
}

function wrap(body: string): string {
  return `<?xml version="1.0"?><FinalDraft><Content>${body}</Content></FinalDraft>`;
}

describe('Final Draft export and import', () => {
  it('brings every element type back through a round trip', async () => {
    const script = [
      'INT. HALL - NIGHT #12A#',
      '',
      'Mara waits by the *door*, **listening**. _Nothing._',
      '',
      'MARA (V.O.)',
      '(quietly)',
      'Is he coming?',
      '',
      'BEN',
      'No.',
      '',
      'CUT TO:',
      '',
      '> THE END? <',
      '',
      '===',
      '',
      'EXT. FIELD - DAY',
      '',
      'ANNA',
      'Left side.',
      '',
      'BEN ^',
      'Right side.',
      '',
      'A shout & a "cry" <off>.',
    ].join('\n');
    const { xml, warning } = fountainToFdx(script);
    expect(warning).toBeNull();
    const back = await fdxToFountain(xml);
    expect(elements(back)).toEqual(elements(script));
    expect(back).toContain('\n===\n\nEXT. FIELD - DAY\n');
  });

  // Elements Fountain reads by their shape alone: each must come back as the kind it was.
  it.each([
    ['a heading not in English', '.WNĘTRZE. KUCHNIA - DZIEŃ\n\nMara czeka.'],
    ['a forced heading in capitals', '.A GRAINY VIDEO\n\nStatic.'],
    ['a numbered forced heading', '.THE ROOF #4#\n\nWind.'],
    ['a forced transition', 'Mara leaves.\n\n> SLAM TO BLACK.\n\nSilence.'],
    ['an action of capitals over a line', 'INT. HALL - DAY\n\n!BANG!\nThe window shatters.'],
    ['an action that begins like a heading', 'INT. HALL - DAY\n\n!INT. is painted on the door.'],
    ['an action that looks centred or holds a title key', '!Title: on the cover\n\n!> not centred <\n\n!~not a lyric'],
    ['a cue of digits', 'INT. HALL - DAY\n\n@42\nYes.'],
    ['emphasis marks as text', 'INT. HALL - DAY\n\nA sign: 5 \\* 3 \\* 2 and snake\\_case\\_name.'],
    ['a lone emphasis mark as text', 'INT. HALL - DAY\n\nEscape\\_escape and 5 \\* 3.'],
    ['centred text of two lines', 'INT. HALL - DAY\n\n> THE END <\n> for now <\n\nBlack.'],
  ])('brings back %s as itself', async (_, script) => {
    const back = await fdxToFountain(fountainToFdx(script).xml);
    expect(elements(back)).toEqual(elements(script));
  });

  it('writes the document line by line, with runs, attributes and the title page', () => {
    const script = [
      'Title: **Night**',
      'Author: Ann Lee',
      'Draft date: 1 May',
      '',
      '.hallway #3#',
      '',
      '!LOUD NOISE',
      '',
      'MARA',
      '(sings)',
      '~La la',
      '',
      '===',
      '',
      'BEN',
      '(beat)',
      'Go.',
    ].join('\n');
    expect(fountainToFdx(script).xml).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>',
        '<FinalDraft DocumentType="Script" Template="No" Version="5">',
        '  <Content>',
        '    <Paragraph Type="Scene Heading" Number="3"><Text>HALLWAY</Text></Paragraph>',
        '    <Paragraph Type="Action"><Text>LOUD NOISE</Text></Paragraph>',
        '    <Paragraph Type="Character"><Text>MARA</Text></Paragraph>',
        '    <Paragraph Type="Parenthetical"><Text>(sings)</Text></Paragraph>',
        '    <Paragraph Type="Dialogue"><Text Style="Italic">La la</Text></Paragraph>',
        '    <Paragraph Type="Character" StartsNewPage="Yes"><Text>BEN</Text></Paragraph>',
        '    <Paragraph Type="Parenthetical"><Text>(beat)</Text></Paragraph>',
        '    <Paragraph Type="Dialogue"><Text>Go.</Text></Paragraph>',
        '  </Content>',
        '  <TitlePage>',
        '    <Content>',
        '      <Paragraph Type="Action" Alignment="Center"><Text Style="Bold">Night</Text></Paragraph>',
        '      <Paragraph Type="Action" Alignment="Center"><Text></Text></Paragraph>',
        '      <Paragraph Type="Action" Alignment="Center"><Text>Ann Lee</Text></Paragraph>',
        '      <Paragraph Type="Action"><Text>1 May</Text></Paragraph>',
        '    </Content>',
        '  </TitlePage>',
        '</FinalDraft>',
        '',
      ].join('\n'),
    );
  });

  it('wraps dual dialogue, escapes text and writes an empty run for empty text', () => {
    const xml = fountainToFdx('===\n\nANNA\nHi & bye\n\nBEN ^\n"Yes" <no>\n\nMARA\n(to Ben)\n\n').xml;
    expect(xml).toContain(
      [
        '    <Paragraph>',
        '      <DualDialogue>',
        '        <Paragraph Type="Character" StartsNewPage="Yes"><Text>ANNA</Text></Paragraph>',
        '        <Paragraph Type="Dialogue"><Text>Hi &amp; bye</Text></Paragraph>',
        '        <Paragraph Type="Character"><Text>BEN</Text></Paragraph>',
        '        <Paragraph Type="Dialogue"><Text>&quot;Yes&quot; &lt;no&gt;</Text></Paragraph>',
        '      </DualDialogue>',
        '    </Paragraph>',
      ].join('\n'),
    );
    expect(escapeXml('a&b<c>d"e')).toBe('a&amp;b&lt;c&gt;d&quot;e');
  });

  it('always writes well-formed XML, whatever characters the text holds', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const alphabet = ['a', 'Z', ' ', '\n', '*', '_', '&', '<', '"', '\u0000', '\u0001', '\u0008', '\u000B', '\u001F',
      '\t', '\r', '\uD800', '\uDC00', '\uD83D\uDE00', '\uFFFE', '\uFFFF', '\u007F', '\u0085', ']]', '[[', 'INT. ', '\u00E9'];
    for (let round = 0; round < 200; round++) {
      let text = '';
      const length = Math.floor(random() * 80);
      for (let i = 0; i < length; i++) text += alphabet[Math.floor(random() * alphabet.length)];
      const { xml } = fountainToFdx(text);
      const doc = new DOMParser().parseFromString(xml, 'application/xml');
      expect(doc.getElementsByTagName('parsererror'), JSON.stringify(text)).toHaveLength(0);
    }
  });

  it('still writes a script that did not parse cleanly, with a warning', () => {
    vi.mocked(parse.parseFountainDocument).mockReturnValueOnce({
      tokens: [{ type: 'action', text: 'Kept.' }],
      scenes: [],
      error: 'Unexpected token',
    });
    const { xml, warning } = fountainToFdx('whatever');
    expect(warning).toBe(SIMPLIFIED_FDX_WARNING);
    expect(xml).toContain('<Paragraph Type="Action"><Text>Kept.</Text></Paragraph>');
  });
});

describe('parseEmphasis', () => {
  const run = (text: string, styles = ''): EmphasisRun => ({
    text,
    bold: styles.includes('b'),
    italic: styles.includes('i'),
    underline: styles.includes('u'),
  });
  it.each<[string, EmphasisRun[]]>([
    ['*a* **b** ***c*** _d_', [run('a', 'i'), run(' '), run('b', 'b'), run(' '), run('c', 'bi'), run(' '), run('d', 'u')]],
    ['plain', [run('plain')]],
    ['', []],
    ['2 * 3', [run('2 * 3')]],
    ['snake__case', [run('snake__case')]],
    ['\\*not\\* _x_', [run('*not* '), run('x', 'u')]],
    ['**bold *and italic* done**', [run('bold ', 'b'), run('and italic', 'bi'), run(' done', 'b')]],
    ['****x***', [run('x***', 'b')]],
    ['*open and **bold**', [run('*open and '), run('bold', 'b')]],
    ['_under *mixed_ end*', [run('under ', 'u'), run('mixed', 'iu'), run(' end', 'i')]],
  ])('%j', (text, runs) => {
    expect(parseEmphasis(text)).toEqual(runs);
  });
});

const recorder = () => {
  const events: unknown[][] = [];
  const callbacks: FdxCallbacks = {
    paragraphStart: (...args) => events.push(['start', ...args]),
    text: (...args) => events.push(['text', ...args]),
    paragraphEnd: () => events.push(['end']),
    documentEnd: () => events.push(['done']),
  };
  return { events, callbacks };
};

const REFUSED: Array<[string, string, string]> = [
  ['malformed XML', '<FinalDraft><Content>', FDX_PARSE_ERROR],
  ['an unknown entity', wrap('<Paragraph Type="Action"><Text>a &bogus; b</Text></Paragraph>'), FDX_PARSE_ERROR],
  // Some engines report the error as an element nested inside what they could read.
  ['an error element nested deep inside', wrap('<Paragraph><Text><parsererror>bad</parsererror></Text></Paragraph>'), FDX_PARSE_ERROR],
  ['another root', '<Script><Content/></Script>', FDX_ROOT_ERROR],
  ['no Content', '<FinalDraft><TitlePage/></FinalDraft>', FDX_CONTENT_ERROR],
  ['Content not first', '<FinalDraft><TitlePage/><Content/></FinalDraft>', FDX_CONTENT_ERROR],
];

describe('readFinalDraft', () => {
  it.each(REFUSED)('refuses %s', (_name, xml, message) => {
    expect(() => readFinalDraft(xml, recorder().callbacks)).toThrow(message);
  });

  it('needs callbacks', () => {
    expect(() => readFinalDraft(wrap(''), null)).toThrow(FDX_NO_CALLBACKS_ERROR);
  });

  it('reports paragraphs, options and runs in order', () => {
    const { events, callbacks } = recorder();
    readFinalDraft(MIXED, callbacks);
    expect(events).toEqual(MIXED_EVENTS);
  });
});

/** A heading, a centred action and a dual-dialogue group of three cues, and what the reader reports of them. */
const MIXED = wrap(
  '<Paragraph Type="Scene Heading" Number="7" StartsNewPage="Yes"><Text Style="Bold">INT. A</Text><Text/></Paragraph>' +
    '<Paragraph Type="Action" Number="9" Alignment="Center"><Text>x</Text><Note/></Paragraph>' +
    '<Paragraph StartsNewPage="Yes"><DualDialogue>' +
    '<Paragraph Type="Character"><Text>A</Text></Paragraph>' +
    '<Paragraph Type="Character"><Text>B</Text></Paragraph>' +
    '<Paragraph Type="Character"><Text>C</Text></Paragraph>' +
    '</DualDialogue></Paragraph>',
);
const MIXED_EVENTS = [
      ['start', 'Scene Heading', { newPage: true, number: '7' }],
      ['text', 'INT. A', 'Bold'],
      ['text', ''],
      ['end'],
      ['start', 'Action', { center: true }],
      ['text', 'x'],
      ['end'],
      ['start', 'Character', { newPage: true }],
      ['text', 'A'],
      ['end'],
      ['start', 'Character', { dualRight: true }],
      ['text', 'B'],
      ['end'],
      // Speeches pair two by two: the third opens a pair of its own.
      ['start', 'Character'],
      ['text', 'C'],
      ['end'],
      ['done'],
];

describe('readFinalDraft, the tag scanner', () => {
  const withTitlePage = (xml: string) => {
    const { events, callbacks } = recorder();
    readFinalDraft(xml, { ...callbacks, titlePage: (lines) => events.push(['title', lines]) });
    return events;
  };

  it.each<[string, string, unknown[][]]>([
    [
      'a declaration, a document type, comments, instructions and white space around the root',
      '\uFEFF<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<!DOCTYPE FinalDraft [ <!ELEMENT x (#PCDATA)> ]>\n<!-- a > b -->' +
        '<FinalDraft Version="5">\n  <Content>\n    <?note </Content>?><!-- </Content> -->\n' +
        '    <Paragraph Type="Action"><Text>a</Text></Paragraph>\n  </Content>\n</FinalDraft>\n<!-- after -->\n',
      [['start', 'Action'], ['text', 'a'], ['end'], ['done']],
    ],
    [
      'references, character data and line breaks in text; quoted ">" and "/>", white space made spaces in values',
      wrap(
        '<Paragraph Type = "Scene\tHeading" Number=\'1\r\n2 &#9;3\' Note=\'a > b\'>' +
          '<Text Style="x/>y">One &lt;two&gt; &amp;lt; &#38;amp; &#x1F600;\r\nA\rB&#13;</Text>' +
          '<Text><![CDATA[<i>&amp;</i>]]></Text><Text>a<b>c</b>d</Text><Text/></Paragraph>',
      ),
      [
        ['start', 'Scene Heading', { number: '1 2 \t3' }],
        ['text', 'One <two> &lt; &amp; \u{1F600}\nA\nB\r', 'x/>y'],
        ['text', '<i>&amp;</i>'],
        ['text', 'acd'],
        ['text', ''],
        ['end'],
        ['done'],
      ],
    ],
    [
      'a title page after the paragraphs, a second one and a second Content left out',
      '<FinalDraft><Content><Paragraph Type="Action"><Text>Go.</Text></Paragraph></Content><Content><Paragraph/></Content>' +
        '<TitlePage><Content><Paragraph Alignment="Center"><Text Style="Bold">NIGHT</Text></Paragraph>' +
        '<Paragraph><Text>Ann &amp; Ben</Text><Text>!</Text></Paragraph></Content></TitlePage>' +
        '<TitlePage><Content><Paragraph><Text>Other</Text></Paragraph></Content></TitlePage></FinalDraft>',
      [
        ['start', 'Action'],
        ['text', 'Go.'],
        ['end'],
        ['title', [{ center: true, runs: [{ text: 'NIGHT', style: 'Bold' }] }, { center: false, runs: [{ text: 'Ann & Ben' }, { text: '!' }] }]],
        ['done'],
      ],
    ],
    [
      'any child of Content read as a paragraph, and a dual group inside one',
      wrap('<Shot Type="Shot"><Text>WIDE</Text></Shot><Paragraph Type="Action"><Text>lost</Text><DualDialogue>' +
        '<Paragraph Type="Character"><Text>A</Text></Paragraph><Note/><Paragraph Type="Character"><Text>B</Text></Paragraph></DualDialogue></Paragraph>'),
      [
        ['start', 'Shot'], ['text', 'WIDE'], ['end'],
        ['start', 'Character'], ['text', 'A'], ['end'],
        ['start', 'Character', { dualRight: true }], ['text', 'B'], ['end'],
        ['done'],
      ],
    ],
  ])('reads %s', (_name, xml, events) => {
    expect(withTitlePage(xml)).toEqual(events);
  });

  it.each([
    ['an unclosed tag', wrap('<Paragraph Type="Action"><Text>a</Paragraph>')],
    ['an element never closed', '<FinalDraft><Content><Paragraph Type="Action"><Text>a</Text></Paragraph>'],
    ['a file cut short inside a tag', wrap('<Paragraph Type="Action"><Text>a</Text></Paragraph>').slice(0, 60)],
    ['a paragraph closed twice', wrap('<Paragraph Type="Action"><Text>a</Text></Paragraph></Paragraph><Paragraph/>')],
    ['a bare "&"', wrap('<Paragraph><Text>a & b</Text></Paragraph>')],
    ['a reference to no character', wrap('<Paragraph><Text>a &#0; b</Text></Paragraph>')],
    ['a "<" inside a value', wrap('<Paragraph Type="<"/>')],
    ['an attribute given twice', wrap('<Paragraph Type="A" Type="B"/>')],
    ['a character XML does not allow', wrap('<Paragraph><Text>a \u0001 b</Text></Paragraph>')],
    ['text after the root', `${wrap('<Paragraph/>')}<More/>`],
    ['words after the root', `${wrap('<Paragraph/>')} x`],
    ['a declaration after the start', ` ${wrap('')}`.replace('<FinalDraft>', '<?xml version="1.0"?><FinalDraft>')],
    ['"--" inside a comment', wrap('<!-- a -- b -->')],
    ['a broken title page', '<FinalDraft><Content><Paragraph/></Content><TitlePage><Content></TitlePage></FinalDraft>'],
    ['plain text', 'INT. HALL - NIGHT\n\nMara waits.\n'],
    ['an empty file', ''],
    ['a file of another kind, read as text', '%PDF-1.7\n%\u00E2\u00E3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n\u0000\u0007'],
    ['a broken document whose root is not FinalDraft', '<Script><Content/></Script><More/>'],
  ])('refuses %s as unreadable', (_name, xml) => {
    expect(() => readFinalDraft(xml, recorder().callbacks)).toThrow(FDX_PARSE_ERROR);
  });
});

describe('fdxToFountain', () => {
  it.each([
    ['a numbered heading', '<Paragraph Type="Scene Heading" Number="12A"><Text>INT. HALL</Text></Paragraph>', '\nINT. HALL #12A#\n\n'],
    ['a page start', '<Paragraph Type="Action" StartsNewPage="Yes"><Text>Go.</Text></Paragraph>', '\n===\n\nGo.\n'],
    ['a line break in action', '<Paragraph Type="Action"><Text>One</Text><Text/><Text>Two</Text></Paragraph>', '\nOne\nTwo\n'],
    [
      'all three styles',
      '<Paragraph Type="Action"><Text Style="Bold+Italic+Underline">x</Text></Paragraph>',
      '\n_***x***_\n',
    ],
    [
      'a cue after a heading and a transition',
      '<Paragraph Type="Scene Heading"><Text>EXT. SEA</Text></Paragraph><Paragraph Type="Character"><Text>Ann</Text></Paragraph>' +
        '<Paragraph Type="Dialogue"><Text>Hi.</Text></Paragraph><Paragraph Type="Transition"><Text>CUT TO:</Text></Paragraph>' +
        '<Paragraph Type="Character"><Text>BEN</Text></Paragraph><Paragraph Type="Parenthetical"><Text>(low)</Text></Paragraph>',
      '\nEXT. SEA\n\nANN\nHi.\n\nCUT TO:\n\nBEN\n(low)\n',
    ],
    ['an act', '<Paragraph Type="New Act"><Text>ACT ONE</Text></Paragraph>', '\n# ACT ONE\n\n'],
    ['a shot', '<Paragraph Type="Shot"><Text>ANGLE ON MARA</Text></Paragraph>', '\nANGLE ON MARA\n\n'],
    [
      'lyrics sung in a speech and lyrics of their own',
      '<Paragraph Type="Character"><Text>ANN</Text></Paragraph><Paragraph Type="Lyrics"><Text>Happy birthday</Text><Text/><Text>to you!</Text></Paragraph>' +
        '<Paragraph Type="Dialogue"><Text>Thanks.</Text></Paragraph><Paragraph Type="Action"><Text>Silence.</Text></Paragraph>' +
        '<Paragraph Type="Lyrics"><Text>La la la.</Text></Paragraph>',
      '\nANN\n~Happy birthday\n~to you!\nThanks.\n\nSilence.\n\n~La la la.\n\n',
    ],
    [
      'lyrics set in italic, their face, with a bold word of their own',
      '<Paragraph Type="Lyrics"><Text Style="Italic">La </Text><Text Style="Bold+Italic">la</Text></Paragraph>',
      '\n~La **la**\n\n',
    ],
    [
      'an unknown type as its own action paragraph',
      '<Paragraph Type="General"><Text>Loose note.</Text></Paragraph><Paragraph Type="Character"><Text>ANN</Text></Paragraph>' +
        '<Paragraph Type="Dialogue"><Text>Hi.</Text></Paragraph>',
      '\nLoose note.\n\nANN\nHi.\n',
    ],
    [
      'types spelled as other programs and writers\u2019 own styles name them',
      '<Paragraph Type="Scene heading"><Text>INT. HALL</Text></Paragraph><Paragraph Type="CHARACTER (DUAL)"><Text>Ann</Text></Paragraph>' +
        '<Paragraph Type="Dialog"><Text>Hi.</Text></Paragraph><Paragraph Type="Scene Heading 2" Number="4"><Text>EXT. SEA</Text></Paragraph>' +
        '<Paragraph Type="transition"><Text>Fade out</Text></Paragraph>',
      '\nINT. HALL\n\nANN\nHi.\n\nEXT. SEA #4#\n\n\n> Fade out\n\n',
    ],
    ['text styled in capitals', '<Paragraph Type="Action"><Text>A sign: </Text><Text Style="Bold+AllCaps">keep out</Text></Paragraph>', '\nA sign: **KEEP OUT**\n'],
    [
      'a dual-dialogue group set straight in the content',
      '<DualDialogue><Paragraph Type="Character"><Text>ANN</Text></Paragraph><Paragraph Type="Dialogue"><Text>Hi.</Text></Paragraph>' +
        '<Paragraph Type="Character"><Text>BEN</Text></Paragraph><Paragraph Type="Dialogue"><Text>Yo.</Text></Paragraph></DualDialogue>',
      '\nANN\nHi.\n\nBEN ^\nYo.\n',
    ],
    [
      'an unknown type inside a speech',
      '<Paragraph Type="Character"><Text>ANN</Text></Paragraph><Paragraph Type="Cast List"><Text>x</Text></Paragraph>',
      '\nANN\n\nx\n',
    ],
  ])('writes %s', async (_name, body, fountain) => {
    expect(await fdxToFountain(wrap(body))).toBe(fountain);
  });

  it.each([
    [
      'every field the export writes',
      'Title:\n    THE LONG\n    NIGHT\nCredit: Written by\nAuthors:\n    Ann Lee\n    Ben Cho\nSource: Based on the novel by Max Roe\n' +
        'Draft date: 1 May 2025\nContact:\n    Ann Lee\n    ann@example.com\nCopyright: (c) 2025 Ann Lee\n\nINT. HALL - DAY\n\nGo.\n',
      {
        title: 'THE LONG\nNIGHT',
        credit: 'Written by',
        authors: ['Ann Lee', 'Ben Cho'],
        source: 'Based on the novel by Max Roe',
        draftDate: '1 May 2025',
        contact: 'Ann Lee\nann@example.com',
        copyright: '(c) 2025 Ann Lee',
      },
    ],
    [
      'a source and a revision that read like no field',
      'Title: Night\nCredit: by\nAuthor: Ann Lee\nSource: The novel by Max Roe\nRevision: Blue pages, 3 June\nDraft date: 1 May 2025\n' +
        'Contact: ann@example.com\n\nGo.\n',
      {
        title: 'Night',
        authors: ['Ann Lee'],
        source: 'The novel by Max Roe',
        revision: 'Blue pages, 3 June',
        draftDate: '1 May 2025',
        contact: 'ann@example.com',
      },
    ],
    [
      'a source after two authors, without a credit',
      'Title: Night\nAuthors:\n    Ann Lee\n    Ben Cho\nSource: A story told by Max Roe\n\nGo.\n',
      { title: 'Night', credit: null, authors: ['Ann Lee', 'Ben Cho'], source: 'A story told by Max Roe' },
    ],
    ...['2025', 'Spring 2025', 'Sept. 2025', 'Oct 3, 2025'].map((date): [string, string, Record<string, unknown>] => [
      `a draft date written ${date}`,
      `Title: Night\nAuthor: Ann Lee\nDraft date: ${date}\nContact: ann@example.com\n\nGo.\n`,
      { draftDate: date, contact: 'ann@example.com' },
    ]),
    ['a title alone', 'Title: Night\n\nINT. HALL - DAY\n\nGo.\n', { title: 'Night', authors: [], credit: null, contact: null }],
    ['a title and an author without a credit', 'Title: Night\nAuthor: Ann Lee\n\nGo.\n', { title: 'Night', authors: ['Ann Lee'] }],
  ])('reads back the title page the export writes: %s', async (_, script, titlePage) => {
    const back = await fdxToFountain(fountainToFdx(script).xml);
    expect(groupScriptBlocks(parse.parseFountainDocument(back).tokens).titlePage).toMatchObject(titlePage);
    expect(elements(back)).toEqual(elements(script));
  });

  describe('paragraphs the document\u2019s settings show in capitals', () => {
    const setting = (type: string, style: string) =>
      `<ElementSettings Type="${type}"><FontSpec Font="Courier" Size="12" Style="${style}"/><ParagraphSpec Alignment="Left"/></ElementSettings>`;
    const withSettings = (body: string, ...settings: string[]) =>
      `<?xml version="1.0"?><FinalDraft><Content>${body}</Content>${settings.join('')}</FinalDraft>`;
    const typed =
      '<Paragraph Type="Scene Heading" Number="3a"><Text>int. hall - </Text><Text Style="Bold">day</Text></Paragraph>' +
      '<Paragraph Type="Action"><Text>Ann waits.</Text></Paragraph><Paragraph Type="Transition"><Text>cut to:</Text></Paragraph>' +
      '<Paragraph Type="Shot"><Text>close on ann</Text></Paragraph><Paragraph Type="Cast List"><Text>ann</Text><Text/><Text>a nurse</Text></Paragraph>';

    it.each([
      [
        'headings, transitions, shots and a type of the file\u2019s own, as shown',
        [setting('Scene Heading', 'AllCaps'), setting('Action', ''), setting('Transition', 'Bold+AllCaps'), setting('Shot', 'AllCaps'), setting('Cast List', 'AllCaps')],
        [
          ['scene_heading', 'INT. HALL - **DAY**'],
          ['action', 'Ann waits.'],
          ['transition', 'CUT TO:'],
          ['action', 'CLOSE ON ANN'],
          // In capitals it would read as a speech: it is forced to stay what it is.
          ['action', 'ANN\nA NURSE'],
        ],
      ],
      [
        'as typed where the settings show them as typed',
        [setting('Scene Heading', 'Bold'), setting('Transition', '')],
        [
          ['scene_heading', 'int. hall - **day**'],
          ['action', 'Ann waits.'],
          ['transition', 'cut to:'],
          ['action', 'close on ann'],
          ['action', 'ann\na nurse'],
        ],
      ],
    ])('writes %s', async (_, settings, shown) => {
      const fountain = await fdxToFountain(withSettings(typed, ...settings));
      expect(elements(fountain)).toEqual(shown);
      expect(fountain).toContain('#3a#');
    });

    it('writes action, speeches and lyrics the settings show in capitals as shown, a cue’s speech still its own', async () => {
      const body =
        '<Paragraph Type="Action"><Text>ann waits. </Text><Text Style="Italic">rain</Text><Text>.</Text></Paragraph>' +
        '<Paragraph Type="Character"><Text>ann</Text></Paragraph><Paragraph Type="Parenthetical"><Text>(quietly)</Text></Paragraph>' +
        '<Paragraph Type="Dialogue"><Text>who is there?</Text></Paragraph><Paragraph Type="Lyrics"><Text>la la la</Text></Paragraph>' +
        '<Paragraph Type="Action"><Text>ben</Text></Paragraph>';
      const shown = await fdxToFountain(
        withSettings(body, setting('Action', 'AllCaps'), setting('Dialogue', 'AllCaps'), setting('Parenthetical', 'AllCaps'), setting('Lyrics', 'AllCaps')),
      );
      expect(elements(shown)).toEqual([
        ['action', 'ANN WAITS. *RAIN*.'],
        ['character', 'ANN'],
        ['parenthetical', '(QUIETLY)'],
        ['dialogue', 'WHO IS THERE?'],
        ['lyrics', 'LA LA LA'],
        // In capitals alone on its line it would read as a cue: it is forced to stay action.
        ['action', 'BEN'],
      ]);
    });

    it('writes each such paragraph of a long script in capitals and the rest as it was', async () => {
      const scene = (n: number) =>
        `<Paragraph Type="Scene Heading"><Text>ext. road ${n}</Text></Paragraph><Paragraph Type="Action"><Text>Rain ${n}.</Text></Paragraph>`;
      // A paragraph before them puts a heading last in a batch of the text as it is joined.
      const body = `<Paragraph Type="Action"><Text>Night.</Text></Paragraph>${Array.from({ length: 3000 }, (_, n) => scene(n)).join('')}`;
      const asTyped = await fdxToFountain(withSettings(body));
      const shown = await fdxToFountain(withSettings(body, setting('Scene Heading', 'AllCaps')));
      expect(shown).toBe(asTyped.replace(/ext\. road/g, 'EXT. ROAD'));
      expect(elements(shown).filter(([kind]) => kind === 'scene_heading')).toHaveLength(3000);
    });
  });

  describe('a file in the encoding it declares', () => {
    const script = (declaration: string) =>
      `${declaration}<FinalDraft><Content><Paragraph Type="Scene Heading"><Text>INT. CAF\u00c9 - NIGHT</Text></Paragraph>` +
      '<Paragraph Type="Action"><Text>Ren\u00e9e pays \u00a35, no more.</Text></Paragraph></Content></FinalDraft>';
    const latin = (text: string) => Uint8Array.from(text, (ch) => ch.charCodeAt(0));
    const utf16 = (text: string, bigEndian: boolean, mark = true) =>
      Uint8Array.from([...(mark ? (bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]) : []), ...[...text].flatMap((ch) => (bigEndian ? [ch.charCodeAt(0) >> 8, ch.charCodeAt(0) & 0xff] : [ch.charCodeAt(0) & 0xff, ch.charCodeAt(0) >> 8]))]);
    it.each<[string, Uint8Array]>([
      ['a code page its declaration names', latin(script('<?xml version="1.0" encoding="windows-1252" standalone="no"?>'))],
      ['UTF-16 by its byte order mark, either way round', utf16(script('<?xml version="1.0" encoding="UTF-16"?>'), false)],
      ['UTF-16, high byte first', utf16(script('<?xml version="1.0" encoding="UTF-16"?>'), true)],
      ['UTF-16 without a byte order mark, either way round', utf16(script('<?xml version="1.0" encoding="UTF-16"?>'), false, false)],
      ['UTF-16 without a byte order mark, high byte first', utf16(script('<?xml version="1.0" encoding="UTF-16"?>'), true, false)],
      ['UTF-8 with its byte order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(script('<?xml version="1.0" encoding="UTF-8"?>'))])],
      ['UTF-8 under a name the platform does not know', Uint8Array.from(new TextEncoder().encode(script("<?xml version='1.0' encoding='x-unknown-8'?>")))],
    ])('keeps every letter of %s', async (_, bytes) => {
      const { content } = await convertFdxFile(bytes, await import('./fdxImport'));
      expect(elements(content.join(''))).toEqual([
        ['scene_heading', 'INT. CAF\u00c9 - NIGHT'],
        ['action', 'Ren\u00e9e pays \u00a35, no more.'],
      ]);
    });
  });

  const label = (type: string, shown = '') => (shown ? `<DynamicLabel Type="${type}">${shown}</DynamicLabel>` : `<DynamicLabel Type="${type}"/>`);
  const heading = (props: string) => `<Paragraph Type="Scene Heading" Number="7">${props}<Text>INT. HALL</Text></Paragraph>`;
  it.each([
    ['the page the scene starts on, as the file stores it', heading('<SceneProperties Page="3" Title=""/>'), label('Page #'), 'Page 3 ends.'],
    ['its own shown text', heading('<SceneProperties Page="3"/>'), label('Page #', '4'), 'Page 4 ends.'],
    [
      'the page after a break forced inside the scene',
      heading('<SceneProperties Page="3"/>') + '<Paragraph Type="Action"><Text>Rain.</Text></Paragraph><Paragraph Type="Action" StartsNewPage="Yes"><Text>Later.</Text></Paragraph>',
      label('Page #'),
      'Page 4 ends.',
    ],
    ['a page sign where the file stores no page', '', label('Page #'), 'Page # ends.'],
    ['the scene’s number', heading(''), label('Scene #'), 'Page 7 ends.'],
    ['the label’s name for what only printing fills in', '', label('Last Revised'), 'Page Last Revised ends.'],
  ])('keeps a label’s place in the text with %s', async (_, before, shown, text) => {
    const body = `${before}<Paragraph Type="Action"><Text>Page </Text>${shown}<Text> ends.</Text></Paragraph>`;
    expect(elements(await fdxToFountain(wrap(body))).at(-1)).toEqual(['action', text]);
  });

  it('keeps a label in a note and on the title page', async () => {
    const body =
      `<Content><Paragraph Type="Action"><ScriptNote ID="1"><Paragraph><Text>Fix page </Text>${label('Page #')}</Paragraph></ScriptNote><Text>Rain.</Text></Paragraph></Content>` +
      `<TitlePage><Content><Paragraph Alignment="Center"><Text>NIGHT</Text></Paragraph><Paragraph><Text>Draft of </Text>${label('Date', '1 May 2025')}</Paragraph></Content></TitlePage>`;
    const back = await fdxToFountain(`<FinalDraft>${body}</FinalDraft>`);
    expect(elements(back)).toEqual([['action', 'Rain.'], ['note', 'Fix page #']]);
    expect(back).toContain('Draft date: Draft of 1 May 2025');
  });

  const note = (text: string) => `<ScriptNote ID="1"><Paragraph><Text>${text}</Text></Paragraph></ScriptNote>`;
  it.each<[string, string, Array<[string, string]>]>([
    [
      'a note on a heading, and a scene\u2019s title and summary',
      `<Paragraph Type="Scene Heading">${note('Check the lights.')}<SceneProperties Page="1" Title="The wait"><Summary><Paragraph><Text>Mara waits.</Text></Paragraph>` +
        '<Paragraph><Text>Ben comes late.</Text></Paragraph></Summary></SceneProperties><Text>INT. HALL - DAY</Text></Paragraph>' +
        '<Paragraph Type="Action"><Text>Rain.</Text></Paragraph>',
      [
        ['scene_heading', 'INT. HALL - DAY'],
        ['note', 'Check the lights.'],
        ['synopsis', 'The wait'],
        ['synopsis', 'Mara waits.'],
        ['synopsis', 'Ben comes late.'],
        ['action', 'Rain.'],
      ],
    ],
    [
      'a note on action, holding brackets',
      `<Paragraph Type="Action">${note('Cut [[this]]?')}<Text>Rain.</Text></Paragraph><Paragraph Type="Action"><Text>Wind.</Text></Paragraph>`,
      [
        ['action', 'Rain.'],
        ['note', 'Cut [ [this] ]?'],
        ['action', 'Wind.'],
      ],
    ],
    [
      'a note inside a speech, kept after it so the speech stays whole',
      '<Paragraph Type="Character"><Text>MARA</Text></Paragraph>' +
        `<Paragraph Type="Dialogue">${note('Softer?')}<Text>Go.</Text></Paragraph><Paragraph Type="Parenthetical"><Text>(beat)</Text></Paragraph>` +
        '<Paragraph Type="Dialogue"><Text>Now.</Text></Paragraph><Paragraph Type="Character"><Text>BEN</Text></Paragraph><Paragraph Type="Dialogue"><Text>No.</Text></Paragraph>',
      [
        ['character', 'MARA'],
        ['dialogue', 'Go.'],
        ['parenthetical', '(beat)'],
        ['dialogue', 'Now.'],
        ['note', 'Softer?'],
        ['character', 'BEN'],
        ['dialogue', 'No.'],
      ],
    ],
    [
      'a note of several paragraphs, each kept as a note',
      '<Paragraph Type="Action"><ScriptNote ID="1"><Paragraph><Text>Too long.</Text></Paragraph><Paragraph><Text/></Paragraph>' +
        '<Paragraph><Text>Cut the second half?</Text></Paragraph></ScriptNote><Text>Rain.</Text></Paragraph>',
      [
        ['action', 'Rain.'],
        ['note', 'Too long.'],
        ['note', 'Cut the second half?'],
      ],
    ],
    [
      'the beats of characters\u2019 arcs in a scene',
      '<Paragraph Type="Scene Heading"><SceneProperties Page="1"><SceneArcBeats><CharacterArcBeat Name="MARA"><Paragraph><Text>She stops waiting.</Text></Paragraph>' +
        '</CharacterArcBeat><CharacterArcBeat Name="BEN"></CharacterArcBeat></SceneArcBeats></SceneProperties><Text>INT. HALL - DAY</Text></Paragraph>' +
        '<Paragraph Type="Action"><Text>Rain.</Text></Paragraph>',
      [
        ['scene_heading', 'INT. HALL - DAY'],
        ['note', 'MARA: She stops waiting.'],
        ['action', 'Rain.'],
      ],
    ],
  ])('keeps what the writer noted: %s', async (_, body, reading) => {
    expect(elements(await fdxToFountain(wrap(body)))).toEqual(reading);
  });

  it('keeps the notes left on the script as a whole, tied to no paragraph, after its last one', async () => {
    const xml =
      '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Character"><Text>MARA</Text></Paragraph><Paragraph Type="Dialogue"><Text>Go.</Text></Paragraph></Content>' +
      `<UnanchoredScriptNotes>${note('Tighten act two.')}<ScriptNote ID="2"><Paragraph><Text>Ask Ben about the end.</Text></Paragraph></ScriptNote></UnanchoredScriptNotes></FinalDraft>`;
    expect(elements(await fdxToFountain(xml))).toEqual([['character', 'MARA'], ['dialogue', 'Go.'], ['note', 'Tighten act two.'], ['note', 'Ask Ben about the end.']]);
  });

  it('reads a title page spaced with empty paragraphs and styled runs', async () => {
    const xml =
      '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Action"><Text>Go.</Text></Paragraph></Content><TitlePage><Content>' +
      '<Paragraph Alignment="Center"><Text/></Paragraph><Paragraph Type="Action" Alignment="Center"><Text Style="Bold">NIGHT</Text></Paragraph>' +
      '<Paragraph Alignment="Center"><Text></Text></Paragraph><Paragraph Alignment="Center"><Text>by</Text></Paragraph>' +
      '<Paragraph Alignment="Center"><Text>Ann Lee</Text></Paragraph><Paragraph><Text>ann@example.com</Text></Paragraph>' +
      '</Content></TitlePage></FinalDraft>';
    expect(await fdxToFountain(xml)).toBe('Title: **NIGHT**\nCredit: by\nAuthor: Ann Lee\nContact: ann@example.com\n\nGo.\n');
  });

  // Marks go where the style changes, as in the body: a set per run read back as other styles.
  it.each([
    ['italic inside bold', '<Text Style="Bold">THE </Text><Text Style="Bold+Italic">LONG</Text><Text Style="Bold"> NIGHT</Text>', '**THE *LONG* NIGHT**'],
    ['one style over two runs', '<Text Style="Underline">THE LONG </Text><Text Style="Underline">NIGHT</Text>', '_THE LONG NIGHT_'],
    ['marks as text beside a style', '<Text>A*B </Text><Text Style="Italic">NIGHT</Text>', 'A\\*B *NIGHT*'],
  ])('writes a title styled with %s as it reads', async (_, runs, title) => {
    const xml =
      '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Action"><Text>Go.</Text></Paragraph></Content><TitlePage><Content>' +
      `<Paragraph Alignment="Center">${runs}</Paragraph><Paragraph Alignment="Center"><Text>by</Text></Paragraph>` +
      '<Paragraph Alignment="Center"><Text>Ann Lee</Text></Paragraph></Content></TitlePage></FinalDraft>';
    expect(await fdxToFountain(xml)).toBe(`Title: ${title}\nCredit: by\nAuthor: Ann Lee\n\nGo.\n`);
  });

  it('keeps every line of an address block typed in one paragraph on the title page', async () => {
    const xml =
      '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Action"><Text>Go.</Text></Paragraph></Content><TitlePage><Content>' +
      '<Paragraph Alignment="Center"><Text>SAMPLE</Text></Paragraph><Paragraph Alignment="Center"><Text></Text></Paragraph>' +
      '<Paragraph Alignment="Center"><Text>Written by</Text></Paragraph><Paragraph Alignment="Center"><Text></Text></Paragraph>' +
      '<Paragraph Alignment="Center"><Text>Jane Doe</Text></Paragraph>' +
      '<Paragraph Alignment="Left"><Text>Copyright (c) 2018</Text></Paragraph><Paragraph Alignment="Left"><Text></Text></Paragraph>' +
      '<Paragraph Alignment="Left"><Text>2018-01-01</Text></Paragraph><Paragraph Alignment="Left"><Text></Text></Paragraph>' +
      '<Paragraph Alignment="Left"><Text>ACME Productions\n1234 5th Avenue\nAnytown, 12345</Text></Paragraph>' +
      '</Content></TitlePage></FinalDraft>';
    const back = await fdxToFountain(xml);
    expect(groupScriptBlocks(parse.parseFountainDocument(back).tokens).titlePage).toMatchObject({
      title: 'SAMPLE',
      credit: 'Written by',
      authors: ['Jane Doe'],
      draftDate: '2018-01-01',
      contact: 'ACME Productions\n1234 5th Avenue\nAnytown, 12345',
      copyright: 'Copyright (c) 2018',
    });
    expect(elements(back)).toEqual([['action', 'Go.']]);
  });

  // Each row ended the speech before: its cue, or the lines after the empty one, came in as action.
  const paragraph = (type: string, ...texts: string[]) => `<Paragraph Type="${type}">${texts.map((text) => `<Text>${text}</Text>`).join('')}</Paragraph>`;
  const CUE = paragraph('Character', 'ANN');
  it.each<[string, string, Array<[string, string]>]>([
    ['an empty dialogue paragraph under the cue', CUE + paragraph('Dialogue', '') + paragraph('Dialogue', 'Hi.'), [['character', 'ANN'], ['dialogue', 'Hi.']]],
    ['an empty parenthetical', CUE + paragraph('Parenthetical', ' ') + paragraph('Dialogue', 'Hi.'), [['character', 'ANN'], ['dialogue', 'Hi.']]],
    [
      'a dialogue paragraph ending on a line break, then another',
      CUE + paragraph('Dialogue', 'Hi.\n') + paragraph('Dialogue', 'Again.'),
      [['character', 'ANN'], ['dialogue', 'Hi.\nAgain.']],
    ],
    [
      'an empty line inside a dialogue paragraph',
      CUE + paragraph('Dialogue', '\nOne.\n\nTwo.') + paragraph('Parenthetical', '(beat)') + paragraph('Dialogue', 'Three.'),
      [['character', 'ANN'], ['dialogue', 'One.\n\nTwo.'], ['parenthetical', '(beat)'], ['dialogue', 'Three.']],
    ],
    [
      'an empty line inside sung lyrics, and empty lyrics',
      CUE + paragraph('Lyrics', 'La la,\n\nla.') + paragraph('Lyrics', '') + paragraph('Dialogue', 'Hi.'),
      [['character', 'ANN'], ['lyrics', 'La la,'], ['dialogue', ''], ['lyrics', 'la.'], ['dialogue', 'Hi.']],
    ],
  ])('keeps a speech whole across %s', async (_, body, reading) => {
    expect(elements(await fdxToFountain(wrap(body)))).toEqual(reading);
  });

  // An empty run between two others is a line break in action; elsewhere the words either side of it joined.
  it.each<[string, string, Array<[string, string]>]>([
    ['inside dialogue', CUE + paragraph('Dialogue', 'Hello', '', 'there.'), [['character', 'ANN'], ['dialogue', 'Hello\nthere.']]],
    ['inside a parenthetical', CUE + paragraph('Parenthetical', '(to Ben,', '', 'low)') + paragraph('Dialogue', 'Hi.'), [['character', 'ANN'], ['parenthetical', '(to Ben, low)'], ['dialogue', 'Hi.']]],
    ['a run of one space', CUE + paragraph('Dialogue', 'Hello', ' ', 'there.'), [['character', 'ANN'], ['dialogue', 'Hello there.']]],
    ['runs without a space', CUE + paragraph('Dialogue', 'Hel', 'lo.'), [['character', 'ANN'], ['dialogue', 'Hello.']]],
    ['an empty styled run in a heading or cue', '<Paragraph Type="Scene Heading"><Text>INT. HALL</Text><Text Style="Bold"></Text></Paragraph>' + '<Paragraph Type="Character"><Text>ANN</Text><Text Style="Italic"></Text></Paragraph>' + paragraph('Dialogue', 'Hi.'), [['scene_heading', 'INT. HALL'], ['character', 'ANN'], ['dialogue', 'Hi.']]],
  ])('keeps the words of runs apart as the document does: %s', async (_, body, reading) => {
    expect(elements(await fdxToFountain(wrap(body)))).toEqual(reading);
  });

  // The paragraph's type says parenthetical: without round brackets its text read as dialogue.
  it.each<[string, string, string]>([
    ['full-width brackets', '\uFF08\u5C0F\u58F0\u3067\uFF09', '(\u5C0F\u58F0\u3067)'],
    ['no brackets', 'quietly', '(quietly)'],
    ['no brackets, in italics', '<Text Style="Italic">quietly</Text>', '*(quietly)*'],
    ['round brackets already', '(quietly)', '(quietly)'],
    ['an opening bracket only', '(quietly, then', '(quietly, then'],
    ['two lines', '(to Ben,\n   quietly)', '(to Ben, quietly)'],
  ])('reads a Parenthetical paragraph with %s as a parenthetical', async (_, text, written) => {
    const runs = text.startsWith('<Text') ? text : `<Text>${text}</Text>`;
    const body = CUE + `<Paragraph Type="Parenthetical">${runs}</Paragraph>` + paragraph('Dialogue', 'Yes.');
    const fountain = await fdxToFountain(wrap(body));
    expect(fountain).toBe(`\nANN\n${written}\nYes.\n`);
    if (written.endsWith(')') || written.endsWith(')*')) expect(elements(fountain)[1][0]).toBe('parenthetical');
  });

  it.each<[string, string, Array<[string, string]>]>([
    [
      'in action, over two runs',
      '<Paragraph Type="Action"><Text>See [</Text><Text>[x]]]</Text></Paragraph>',
      [['action', 'See [ [x]]]']],
    ],
    ['in a speech', CUE + paragraph('Dialogue', 'Say [[this]].'), [['character', 'ANN'], ['dialogue', 'Say [ [this]].']]],
    // Closing brackets with no note open close nothing: they come back as written.
    ['closing ones, in action and a speech', paragraph('Action', 'if (a[i]]&gt;0)') + CUE + paragraph('Dialogue', 'Type ]]&gt; here.'), [['action', 'if (a[i]]>0)'], ['character', 'ANN'], ['dialogue', 'Type ]]> here.']]],
    [
      'in a note, three in a row',
      '<Paragraph Type="Action"><ScriptNote ID="1"><Paragraph><Text>a]]]</Text></Paragraph></ScriptNote><Text>Rain.</Text></Paragraph>',
      [['action', 'Rain.'], ['note', 'a] ] ] ']],
    ],
  ])('keeps printed double brackets printed: %s', async (_, body, reading) => {
    expect(elements(await fdxToFountain(wrap(body)))).toEqual(reading);
  });

  it('reads back a speech with a blank line as the export writes it', async () => {
    const script = 'INT. HALL - DAY\n\nANN\nOne.\n  \nTwo.\n\nGo.\n';
    expect(elements(await fdxToFountain(fountainToFdx(script).xml))).toEqual(elements(script));
  });

  // Two speeches stand side by side; a second marked cue after a pair would part the pair as well.
  it.each([
    [
      'three speeches: a pair and one on its own',
      '<Paragraph><DualDialogue><Paragraph Type="Character"><Text>A</Text></Paragraph><Paragraph Type="Dialogue"><Text>1</Text></Paragraph>' +
        '<Paragraph Type="Character"><Text>B</Text></Paragraph><Paragraph Type="Dialogue"><Text>2</Text></Paragraph>' +
        '<Paragraph Type="Character"><Text>C</Text></Paragraph></DualDialogue></Paragraph>',
      '\nA\n1\n\nB ^\n2\n\nC\n',
    ],
    [
      'the second speech in a group of its own inside the first',
      '<Paragraph><DualDialogue><Paragraph Type="Character"><Text>A</Text></Paragraph><Paragraph Type="Dialogue"><Text>1</Text></Paragraph>' +
        '<Paragraph><DualDialogue><Paragraph Type="Character"><Text>B</Text></Paragraph><Paragraph Type="Dialogue"><Text>2</Text></Paragraph>' +
        '</DualDialogue></Paragraph></DualDialogue></Paragraph><Paragraph Type="Action"><Text>Go.</Text></Paragraph>',
      '\nA\n1\n\nB ^\n2\n\nGo.\n',
    ],
  ])('reads a dual group of %s', async (_name, body, fountain) => {
    const written = await fdxToFountain(wrap(body));
    expect(written).toBe(fountain);
    const { blocks } = groupScriptBlocks(parse.parseFountainDocument(written).tokens);
    expect(blocks.filter((block) => block.kind === 'dual_dialogue')).toHaveLength(1);
  });

  it('rejects with the reader error', async () => {
    await expect(fdxToFountain('<nope>')).rejects.toThrow(FDX_PARSE_ERROR);
  });
});
