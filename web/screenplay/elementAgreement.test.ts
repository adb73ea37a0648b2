// What the writer sees in the editor against what prints: the line kinds the editor shades each
// line with, and the elements and words of the read view and the PDF (one layout feeds both).
import { describe, expect, it } from 'vitest';
import { classifyLines } from './classifier';
import { parseFountainDocument } from './parse';
import { disagreements, printedKinds } from './testing/printAgreement';
import { groupScriptBlocks, splitSourceLines } from './scriptModel';
import { paginate } from './pages/paginate';
import { fountainToFdx } from './convert/fdxExport';

const words = (text: string): string[] => text.match(/[\p{L}\p{N}]+/gu) ?? [];

/** Every printed run of the layout, title page first. */
function printedText(text: string): string {
  const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
  return layout.pages.flatMap((page) => page.items.map((item) => item.text)).join('\n');
}

// Scripts where the editor and the print once parted, and ordinary ones beside them.
const SCRIPTS: ReadonlyArray<[string, string]> = [
  ['a two-space line inside a speech', 'ANN\nOne.\n  \nTwo.\n\nAfter.'],
  ['two two-space lines inside a speech', 'ANN\nOne.\n  \n  \nTwo.\n\nAfter.'],
  ['a two-space line under the cue', 'ANN\n  \nOne.\n\nAfter.'],
  ['a two-space line under a parenthetical', 'ANN\n(soft)\n  \nOne.\n\nAfter.'],
  ['a capitals line after a two-space line in a speech', 'ANN\nOne.\n  \nBOB\nTwo.'],
  ['a heading after a two-space line in a speech', 'ANN\nOne.\n  \nINT. HALL - DAY'],
  ['a transition after a two-space line in a speech', 'ANN\nOne.\n  \nCUT TO:\n\nAfter.'],
  ['a parenthetical after a two-space line in a speech', 'ANN\nOne.\n  \n(beat)\nTwo.'],
  ['a lyric after a two-space line in a speech', 'ANN\nOne.\n  \n~La la\n\nAfter.'],
  ['a speech ending in a two-space line', 'ANN\nOne.\n  \n\nAfter.'],
  ['a cue after a two-space line in action', 'She runs.\n  \nANN\nHello.'],
  ['a forced cue after a two-space line in action', 'Before.\n  \n@ann\nHi.'],
  ['a forced heading after a two-space line in action', 'Before.\n  \n.FORCED\n\nAfter.'],
  ['action across a two-space line', 'She runs.\n  \nShe stops.'],
  ['a two-space line opening a speech paragraph', 'Before.\n\n  \nANN\nOne.'],
  ['a heading over a two-space line', 'INT. HALL - DAY\n  \nShe runs.\n\nAfter.'],
  ['a transition over a two-space line', 'CUT TO:\n  \nShe runs.'],
  ['a lyric over a two-space line', '~La la\n  \nShe runs.'],
  ['a heading over a two-space line and a speech', 'INT. HALL - DAY\n  \nANN\nHi.\n  \n\nAfter.'],
  ['white-space lines of other widths', 'ANN\nOne.\n   \nTwo.\n\nANN\nOne.\n\t\nTwo.'],
  ['a heading\'s words inside a speech, action under them', 'ANN\nOne.\nINT. HALL - DAY\nShe runs.\n\nAfter.'],
  ['a forced heading directly over action', '.HALLWAY\nShe runs.'],
  ['side-by-side speeches', 'ANN\nOne.\n\nBOB ^\nTwo.'],
  ['an ordinary scene', 'INT. HALL - DAY\n\nShe runs.\n\nANN (V.O.)\n(soft)\nOne.\n\nCUT TO:\n\n> THE END <'],
  ['"FADE IN:" directly over a heading', 'FADE IN:\nINT. HALL - DAY\nShe runs.'],
  ['a transition directly over a heading', 'CUT TO:\nEXT. STREET - NIGHT\n\nRain.'],
  ['a lyric opening a paragraph with text under it', '~La la la\nShe sings on.\n\nAfter.'],
  ['a lyric between lines of action', 'She walks.\n~La la\nShe stops.'],
  ['a lyric in a line of Chinese action', '然后什么也没有发生。\n~La la\n\nAfter.'],
  ['a name under a lyric', '~La la\nMARA\nHi.\n\nAfter.'],
  ['a shout under a lyric', '~La la\nBANG!\nShe runs.'],
  ['a lyric with a space after its mark, alone and in a speech', '~ La la\n\nANN\n~ Tra la\n\nAfter.'],
  ['a lyric under a heading and a two-space line', 'EXT. FIELD - DAY\n  \n~La la\n\nAfter.'],
];

// Speakers and speeches in every alphabet, where the editor's name rule allowed A-Z only and the
// print took any line without the letters a-z for a name.
const SPEAKERS: ReadonlyArray<[string, string]> = [
  ['a name in Cyrillic capitals with a Latin letter', 'МАШA\nСит хабео.\n(солута)\nЕтиам.\n\nАтоморум.'],
  ['a name in Greek capitals', 'ΓΙΑΝΝΗΣ\nΓεια σου.'],
  ['a name in Armenian capitals', 'ԱՐԱՄ\nԲարեւ։'],
  ['a name with accents', 'JOSÉ (V.O.)\nHola.'],
  ['a name with a sign', '$ANTAGONIST\nHi.'],
  ['a name in Cyrillic capitals under action', 'Маша входит.\nМАША\nПривет.'],
  ['a name in lower-case Cyrillic: action', 'Маша\nПривет.'],
  ['two lines of Russian action', 'Он бежит.\nОна стоит.'],
  ['a Japanese name over a speech', 'ジョン\n（大きな声）\nこの場所は何ですか？\n\nそして、何も起こりません。'],
  ['a Japanese name under a line of action', 'ジョン（20）が入院。\nジョン\nこの場所は何ですか？'],
  ['a two-line action paragraph in Japanese', '彼女は部屋に入る。\n窓を開ける。'],
  ['a Chinese name', '约翰\n这是什么地方？'],
  ['a Hebrew name', 'דני\nשלום.'],
  ['two lines of Hebrew action', 'דני נכנס לחדר.\nהוא מתיישב.'],
  ['a heading over a name', 'INT. HALL - DAY\nMARA\nHi.'],
  ['a heading over a line of Japanese action', 'INT. 病院 - 日\nジョンが入院。\n窓を開ける。'],
  ['a name with only two-space lines under it', 'ANN\n  \n  \n\nAfter.'],
  ['dialogue after a lyric in a speech', 'ANN\n~La la\nHi there.\n  \nStill me.\n\nAfter.'],
];

describe('the editor and the print', () => {
  it.each([...SCRIPTS, ...SPEAKERS])('read %s alike, line for line', (_, text) => {
    expect(disagreements(text)).toEqual([]);
  });

  it.each([...SCRIPTS, ...SPEAKERS])('print every word of %s', (_, text) => {
    const printed = new Set(words(printedText(text)));
    expect(words(text).filter((word) => !printed.has(word))).toEqual([]);
  });

  it.each([
    ['a section', '# Act one\n  \nShe runs.'],
    ['a synopsis', '= She runs away\n  \nShe runs.'],
    ['a note', '[[fix this]]\n  \nShe runs.'],
  ])('print nothing of %s over a two-space line, and the action under it as action', (_, text) => {
    expect(words(printedText(text))).toEqual(['She', 'runs']);
    expect(printedKinds(text)[2]).toBe('action');
    expect(classifyLines(splitSourceLines(text))[2]).toBe('action');
  });

  it.each([
    ['two paragraphs of two spaces', 'Before.\n\n  \n\n  \n\nAfter.'],
    ['three of them', 'Before.\n\n  \n\n  \n\n  \n\nAfter.'],
    ['other white space', 'Before.\n\n \n\n\t\n\n   \n\nAfter.'],
  ])('print %s as the editor shows them: empty lines, with nothing between the elements', (_, text) => {
    const lines = splitSourceLines(text);
    expect(classifyLines(lines).slice(1, -1).every((kind) => kind === 'empty')).toBe(true);
    const { tokens } = parseFountainDocument(text);
    expect(tokens.map((token) => [token.type, token.text])).toEqual([
      ['action', 'Before.'],
      ['action', 'After.'],
    ]);
    expect(printedText(text)).toBe(printedText('Before.\n\nAfter.'));
  });
});

// Marks and notes that print nothing of themselves, spanning lines.
describe('what prints nothing', () => {
  it.each([
    ['a boneyard inside another', 'Before.\n\n/*\nCut.\n/* cut too */\nKept.\n*/\n\nAfter.', ['Before.', 'Kept.', 'After.']],
    ['a note over the lines of its paragraph', 'Before.\n\n[[Fix this:\n- the door\n]]\n\nAfter.', ['Before.', 'After.']],
    ['a note under action, closed on its last line', 'She runs.\n[[ask Ann\nabout this]]\nShe stops.', ['She runs.', 'She stops.']],
    ['words after a note\'s end', '[[ask Ann\nabout this]] She runs.\n\nAfter.', ['She runs.', 'After.']],
    ['a note on a line of its own inside a speech', 'ANN\nOne.\n[[fix this]]\nTwo.\n\nAfter.', ['ANN', 'One.', 'Two.', 'After.']],
    ['two synopses in a row', 'She runs.\n\n= She flees\n= She hides\n\nAfter.', ['She runs.', 'After.']],
    ['a section directly over action', '# Act one\nShe runs.\n## The chase\nSHE STOPS.\nHi.', ['She runs.', 'SHE STOPS.', 'Hi.']],
    ['the "@" of a name forced alone', 'Before.\n\n@MARA\n\nAfter.', ['Before.', 'MARA', 'After.']],
    ['a boneyard between words on two lines, which stay two', 'Before.\n\nShe runs. /* cut\nthis */ She stops.\n\nAfter.', ['Before.', 'She runs.', 'She stops.', 'After.']],
  ])('prints no mark of %s, the editor showing the same', (_, text, printed) => {
    expect(disagreements(text)).toEqual([]);
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages.flatMap((page) => page.items.map((item) => item.text.trim()))).toEqual(printed);
  });
});

// A line that prints nothing parts what is over it from what is under it, in the editor and the print.
describe('elements next to lines that print nothing', () => {
  it.each([
    ['a heading under a note', 'Before.\n\n[[ask Ann]]\nINT. HALL - DAY\nShe runs.', ['action', 'empty', 'note', 'scene-heading', 'action'], ['Before.', 'INT. HALL - DAY', 'She runs.']],
    ['a transition under a note under action', 'She waits.\n[[ask Ann]]\n> THE END.\n\nAfter.', ['action', 'note', 'transition', 'empty', 'action'], ['She waits.', 'THE END.', 'After.']],
    ['a transition over a section', 'Before.\n\n> CUT TO:\n## The chase\nMARA\n\nAfter.', ['action', 'empty', 'transition', 'section', 'action', 'empty', 'action'], ['Before.', 'CUT TO:', 'MARA', 'After.']],
    ['a transition over a lyric', 'Before.\n\n> CUT TO:\n~La la\n\nAfter.', ['action', 'empty', 'transition', 'lyrics', 'empty', 'action'], ['Before.', 'CUT TO:', 'La la', 'After.']],
  ])('stands as %s', (_, text, kinds, printed) => {
    expect(classifyLines(splitSourceLines(text))).toEqual(kinds);
    expect(disagreements(text)).toEqual([]);
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages.flatMap((page) => page.items.map((item) => item.text.trim()))).toEqual(printed);
  });
});

// Thai and Lao mark neither word nor sentence ends: a short action line has a name's shape.
describe('names in letters without case or sentence marks', () => {
  it.each([
    ['two short lines of Thai action', 'เขาเดินเข้ามา\nเธอยิ้ม', ['action', 'action']],
    ['a line of Lao action over another', 'ລາວຍ່າງເຂົ້າມາ\nນາງຍິ້ມ', ['action', 'action']],
    ['a Thai name of a few letters', 'มาลี\nสวัสดีเพื่อน', ['character', 'dialogue']],
    ['a longer Thai name forced', '@สมชาย\nสวัสดีเพื่อน', ['character', 'dialogue']],
    ['a Japanese name of more letters', 'アレクサンダー\nこんにちは。', ['character', 'dialogue']],
  ])('read %s alike', (_, text, kinds) => {
    expect(classifyLines(splitSourceLines(text))).toEqual(kinds);
    expect(disagreements(text)).toEqual([]);
  });
});

describe('the title page', () => {
  it.each([
    ['a key of the writer’s own', 'Title: X\nBased on: the novel by Y\n\nShe waits.', 'the novel by Y'],
    ['keys kept in the title page but placed nowhere', 'Title: X\nRevisions: Blue, Pink\nFormat: Feature\n\nShe waits.', 'Feature'],
    ['its notes', 'Title: X\nNotes: only for me\n\nShe waits.', 'only for me'],
  ])('keeps %s off the page, the script around it whole', (_, text, unprinted) => {
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages[0].kind).toBe('title');
    expect(layout.pages[0].items.map((item) => item.text)).toContain('X');
    expect(printedText(text)).not.toContain(unprinted);
    expect(printedText(text)).toContain('She waits.');
  });

  // The editor shows a title page from its first key to the first blank line; the print once ended
  // it at a key it could not read or a key without a value, and set the rest on page 1 as action.
  it.each([
    ['a key of other characters', 'Title: X\nE-mail: me@example.com\nAuthor: Y\n\nShe waits.', ['X', 'Y'], 'me@example.com'],
    ['a key in another alphabet', 'Title: X\nGuión: Ana\nAuthor: Y\n\nShe waits.', ['X', 'Y'], 'Ana'],
    ['a key without a value', 'Title: X\nDraft date:\nAuthor: Y\n\nShe waits.', ['X', 'Y'], null],
    ['a value not indented under its key', 'Title: X\nContact Info:\nJane Doe\n555 0100\n\nShe waits.', ['X', 'Jane Doe', '555 0100'], null],
    ['a title on the line under its key', 'Title:\nTHE BIG NIGHT\nAuthor: Y\n\nShe waits.', ['THE BIG NIGHT', 'Y'], null],
    [
      'a contact block with keys of its own lines',
      'Title: X\nContact:\nJane Doe\nPhone: 555 0100\nE-mail: jane@example.com\nAuthor: Y\n\nShe waits.',
      ['X', 'Jane Doe', 'Phone: 555 0100', 'E-mail: jane@example.com', 'Y'],
      null,
    ],
  ])('keeps %s on the title page the editor shows, page 1 free of its lines', (_, text, printed, unprinted) => {
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages.map((page) => page.kind)).toEqual(['title', 'body']);
    expect([...layout.pages[0].items.map((item) => item.text)].sort()).toEqual([...printed].sort());
    expect(layout.pages[1].items.map((item) => item.text)).toEqual(['She waits.']);
    if (unprinted) expect(printedText(text)).not.toContain(unprinted);
  });

  // The editor's side: editor/titlePage.test.ts.
  it('is one after blank lines', () => {
    const text = '\n  \nTitle: X\nAuthor: Y\n\nShe waits.';
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages.map((page) => page.items.map((item) => item.text))).toEqual([['X', 'Y'], ['She waits.']]);
  });

  it('reads "Draftdate:", which opens a title page as "Draft date:" does, as the draft date', () => {
    const { titlePage } = groupScriptBlocks(parseFountainDocument('Draftdate: 1 May\nTitle: X\n\nShe waits.').tokens);
    expect(titlePage).toMatchObject({ title: 'X', draftDate: '1 May' });
    expect(titlePage?.rest).toEqual({});
  });
});

// A mark the writer opened and never closed hides nothing: in the editor, the print and both exports
// its text stands as it would without it. Words beside a boneyard on its line print, and take the
// line; a heading, a transition or a parenthetical prints as one only where its paragraph allows.
describe('a mark never closed, and words beside a closed one', () => {
  it.each([
    ['a note never closed, under action', 'She runs.\n[[ask Ann\nABOUT THIS\n\nAfter.', ['action', 'action', 'action', 'empty', 'action']],
    ['a note never closed, opening a paragraph with a name under it', '[[KATE\n@CONDUCTOR\nGood morning.\n\nAfter.', ['character', 'dialogue', 'dialogue', 'empty', 'action']],
    ['a note split by a blank line', 'Before.\n\n[[ask Ann\n\nabout this]]\n\nAfter.', ['action', 'empty', 'action', 'empty', 'action', 'empty', 'action']],
    ['a boneyard never closed', 'Before.\n\n/* cut this\n\nMARA\nHi.', ['action', 'empty', 'action', 'empty', 'character', 'dialogue']],
    ['a boneyard never closed after one closed', '/* old */\n\nShe runs.\n\n/*/ cut\nShe stops.', ['boneyard', 'empty', 'action', 'empty', 'action', 'action']],
    ['words after a boneyard of one line', 'She runs.\n\n/* cut */ She stops.\n\nAfter.', ['action', 'empty', 'action', 'empty', 'action']],
    ['a name after a boneyard of one line', '/* cut */ MARA\nHi.\n\nAfter.', ['character', 'dialogue', 'empty', 'action']],
    ['words after a boneyard\'s end', 'Before.\n\n/* cut\nthis */ She stops.\n\nAfter.', ['action', 'empty', 'boneyard', 'action', 'empty', 'action']],
    ['a heading directly under action', 'She waits.\nINT. HALL - DAY\n\nAfter.', ['action', 'action', 'empty', 'action']],
    ['a heading directly under action, action under it', 'She waits.\nINT. HALL - DAY\nShe runs.', ['action', 'action', 'action']],
    ['transitions directly under action', 'She runs.\nCUT TO:\n\nShe waits.\n> Under the chair.\n\nAfter.', ['action', 'action', 'empty', 'action', 'action', 'empty', 'action']],
    // A transition is one only in a paragraph of its own.
    ['parentheticals in a speech', 'ANN\n(soft)\nHi.\n(beat)\nBye.', ['character', 'parenthetical', 'dialogue', 'parenthetical', 'dialogue']],
    ['a forced transition with a line under it', 'Before.\n\n> FADE OUT.\nCome on in!\n\nAfter.', ['action', 'empty', 'action', 'action', 'empty', 'action']],
    ['a transition with action under it', 'Before.\n\nCUT TO:\nShe runs.', ['action', 'empty', 'action', 'action']],
    ['a transition over a speech', 'Before.\n\n> CUT TO:\nMIKE\nHi.', ['action', 'empty', 'transition', 'character', 'dialogue']],
    ['a transition over a lone name', 'Before.\n\nCUT TO:\nMIKE\n\nAfter.', ['action', 'empty', 'action', 'action', 'empty', 'action']],
    ['a transition over a boneyard line', 'Before.\n\nCUT TO:\n/* cut */\nShe runs.', ['action', 'empty', 'transition', 'boneyard', 'action']],
    // A boneyard empties its lines in the print: a name over one stands alone.
    ['a name over a boneyard line', 'Before.\n\nMARA\n/* cut */\nHi.', ['action', 'empty', 'action', 'boneyard', 'action']],
    ['a name over a boneyard of lines', 'Before.\n\nMARA\n/* cut\nthis */\nHi.', ['action', 'empty', 'action', 'boneyard', 'boneyard', 'action']],
    // A "/*" after a line's words opens a boneyard as one opening the line does.
    ['a boneyard opened after a line\'s words', 'She runs. /* cut this\nand this\n*/\n\nAfter.', ['action', 'boneyard', 'boneyard', 'empty', 'action']],
    ['a boneyard after a name, closed on its line', 'MARA /* old name */\nHi.\n\nAfter.', ['character', 'dialogue', 'empty', 'action']],
    ['a boneyard after a line\'s words never closed', 'She runs. /* maybe\nShe stops.\n\nAfter.', ['action', 'action', 'empty', 'action']],
    // "FADE IN:" is no name, kept blank lines under it or not.
    ['"FADE IN:" over a kept blank line and a name', 'Before.\n\nFADE IN:\n  \nCHRIS\nEXT. LOT - DAY\n\nAfter.', ['action', 'empty', 'action', 'action', 'action', 'scene-heading', 'empty', 'action']],
    // The print parts a heading from the line under it: a forced heading or name there opens a paragraph.
    ['a forced heading under a heading', 'EXT. STREET\n.PLENER. ULICA - DZIEŃ\nAction.', ['scene-heading', 'scene-heading', 'action']],
    ['a forced name under a heading', 'INT. HALL\n@MARA\nHi.', ['scene-heading', 'character', 'dialogue']],
    ['a forced name alone', 'Before.\n\n@MARA\n\nAfter.', ['action', 'empty', 'character', 'empty', 'action']],
    ['a forced name alone under a heading', 'INT. HALL\n@MARA\n\nAfter.', ['scene-heading', 'character', 'empty', 'action']],
    // A boneyard keeps its lines in the print: a line it takes up to its end is blank.
    ['a boneyard opened and closed after words on different lines', 'Before.\n\nShe runs. /* cut\nthis */ She stops.\n\nAfter.', ['action', 'empty', 'action', 'action', 'empty', 'action']],
    ['a name over the end of a boneyard its line opens', 'Before.\n\nMARA /* old\nname */\nHi.', ['action', 'empty', 'action', 'boneyard', 'action']],
    ['a name whose boneyard ends before words', 'Before.\n\nMARA /* old\nname */ Hi.\n\nAfter.', ['action', 'empty', 'character', 'dialogue', 'empty', 'action']],
    ['a name under the end of a boneyard of lines', 'She runs.\n/* cut\nthis */ MARA\nHi.', ['action', 'boneyard', 'character', 'dialogue']],
    ['a name over a stray boneyard end', 'Before.\n\nMARA\n*/\nHi.', ['action', 'empty', 'action', 'boneyard', 'action']],
    ['a name over a kept blank line ending the script', 'Before.\n\nMARA\n  ', ['action', 'empty', 'character', 'dialogue']],
  ])('%s: the editor shows what prints, and every word prints and exports', (_, text, kinds) => {
    expect(classifyLines(splitSourceLines(text))).toEqual(kinds);
    expect(disagreements(text)).toEqual([]);
    const visible = words(text.replace(/\/\*[\s\S]*?\*\//g, ' '));
    const printed = new Set(words(printedText(text)));
    expect(visible.filter((word) => !printed.has(word))).toEqual([]);
    const exported = new Set(words(fountainToFdx(text).xml));
    expect(visible.filter((word) => !exported.has(word))).toEqual([]);
  });

  // The editor's own rule shades a line in brackets as a parenthetical wherever it stands, and the line
  // under it as speech; the print keeps them as action outside a speech. Nothing is hidden either way.
  it.each([
    ['under action', 'She waits.\n(beat)\nThen goes.\n\nAfter.', ['action', 'parenthetical', 'dialogue', 'empty', 'action']],
    ['opening a paragraph', 'Before.\n\n(beat)\nThen goes.', ['action', 'empty', 'parenthetical', 'dialogue']],
    ['alone', 'Before.\n\n(beat)\n\nAfter.', ['action', 'empty', 'parenthetical', 'empty', 'action']],
    // The heading over it prints as one, never as a speaker's name.
    ['under a heading', 'Before.\n\nINT. HALL - DAY\n(later)\nShe enters.\n\nAfter.', ['action', 'empty', 'scene-heading', 'parenthetical', 'dialogue', 'empty', 'action']],
    ['under a heading the library reads only forced', 'EXT/INT. CAR - NIGHT\n(moving)\nRain.', ['scene-heading', 'parenthetical', 'dialogue']],
  ])('a parenthetical %s shades as one and every word prints', (_, text, kinds) => {
    expect(classifyLines(splitSourceLines(text))).toEqual(kinds);
    const printedKind = printedKinds(text);
    kinds.forEach((kind, line) => {
      if (kind === 'scene-heading' || kind === 'action') expect(printedKind[line], `line ${line}`).toBe(kind);
    });
    const printed = new Set(words(printedText(text)));
    expect(words(text).filter((word) => !printed.has(word))).toEqual([]);
  });

  it.each([
    ['a note closed in its paragraph', 'She runs.\n[[ask Ann\nabout this]]\n\nAfter.', ['She runs.', 'After.']],
    ['a boneyard closed far below', '/* cut\n\nMARA\nHi.\n\n*/\n\nAfter.', ['After.']],
    ['a boneyard opened after a line\'s words', 'She runs. /* cut\nMARA\nHi.\n*/\n\nAfter.', ['She runs.', 'After.']],
  ])('still hides %s', (_, text, printed) => {
    expect(disagreements(text)).toEqual([]);
    const layout = paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
    expect(layout.pages.flatMap((page) => page.items.map((item) => item.text.trim()))).toEqual(printed);
  });
});
