// @vitest-environment node
import '../pages/testing/nodeShims';
import { describe, expect, it } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import { renderScriptPdf } from '../pages/pdfExport';
import { diskFonts } from '../pages/testing/diskFonts';
import { parseFountainDocument } from '../parse';
import type { ScriptBlock } from '../blockTypes';
import { degrees, PDFDocument, PDFString, rgb, StandardFonts } from 'pdf-lib';
import { extractPdfPages } from './pdf_extract.client';
import {
  formatPdfImportSummary,
  IMAGE_ONLY_MESSAGE,
  NO_SCREENPLAY_TEXT_MESSAGE,
  NOT_A_SCREENPLAY_MESSAGE,
  NO_DIALOGUE_COLUMN_WARNING,
  PdfImportError,
  UNREADABLE_TEXT_MESSAGE,
  pdfPagesToFountain,
  pdfPagesToPlainText,
  type PdfImportSummary,
} from './pdf_to_fountain';
import type { PdfLine, PdfPage } from './pdfTypes';
import { measureSceneSpacing } from './pdfScenes';
import { action, cue, line, sheet, textRun, wryly, type Row } from './testing/pdfSheets';

const HEADING: Row = action('INT. HALL - NIGHT');

/** A line written one run per word, as some PDF writers do. */
function wordRuns(x: number, y: number, text: string): PdfPage['runs'] {
  const runs: PdfPage['runs'] = [];
  for (const match of text.matchAll(/\S+/g)) runs.push(textRun(x + 7.2 * match.index, y, match[0]));
  return runs;
}

describe('pdfPagesToFountain', () => {
  it.each<[string, PdfPage[], string]>([
    [
      'scene numbers in both margins',
      [sheet(1, [HEADING, null, action('Mara waits.'), null, cue('MARA'), line('Hello.')], [textRun(72, 708, '12'), textRun(550.8, 708, '12A')])],
      'INT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHello.\n',
    ],
    [
      'long scene numbers in both margins, the left one close to its heading',
      [
        sheet(1, [HEADING, null, action('Mara waits.'), null, cue('MARA'), line('Hello.'), null, action('EXT. YARD - DAY')], [
          textRun(70, 708, '112A'),
          textRun(520, 708, '112A'),
          textRun(79, 624, '12'),
          textRun(520, 624, '12'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHello.\n\nEXT. YARD - DAY\n',
    ],
    [
      'scene numbers printed in one piece with their headings, on both sides or with one in the margin',
      [
        sheet(1, [[72, '12A  INT. HALL - NIGHT  12A'], null, action('Mara waits.'), null, cue('MARA'), line('Hello.'), null, [72, '13   EXT. YARD - DAY'], null, action('12 men wait.')], [
          textRun(520, 708 - 84, '13'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHello.\n\nEXT. YARD - DAY\n\n12 men wait.\n',
    ],
    [
      'page numbers, CONTINUED and a running header',
      [
        sheet(1, [HEADING, null, action('Mara waits.'), null, cue('MARA'), line('Hello.')], [
          textRun(108, 760, 'THE LONG NIGHT - Blue draft 3'),
          textRun(450, 40, '(CONTINUED)'),
        ]),
        sheet(2, [action('She sits.'), null, cue('BEN'), line('No.')], [
          textRun(108, 760, 'THE LONG NIGHT - Blue draft 4'),
          textRun(525.6, 744, '2.'),
          textRun(108, 730, 'CONTINUED:'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHello.\n\nShe sits.\n\nBEN\nNo.\n',
    ],
    [
      // As other programs print it: below the header's reach, counted on later pages, beside scene numbers.
      "CONTINUED on the body's first and last lines",
      [
        sheet(1, [HEADING, null, action('Mara waits.'), null, cue('MARA'), line('Hello.')], [textRun(72, 708, '1'), textRun(550, 708, '1'), textRun(450, 60, '(CONTINUED)')]),
        sheet(2, [action('CONTINUED:'), null, action('She sits.'), null, cue('BEN'), line('No.')], [textRun(72, 708, '1'), textRun(550, 708, '1'), textRun(525.6, 744, '2.')]),
        sheet(3, [action('CONTINUED: (2)'), null, action('She stands.'), null, cue('BEN'), line('Yes.')], [textRun(525.6, 744, '3.')]),
      ],
      'INT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHello.\n\nShe sits.\n\nBEN\nNo.\n\nShe stands.\n\nBEN\nYes.\n',
    ],
    [
      'a MORE between dashes that ends no page, kept as the writer wrote it',
      [sheet(1, [HEADING, null, action('The sign says:'), null, action('- MORE -'), null, cue('MARA'), line('More what?')])],
      'INT. HALL - NIGHT\n\nThe sign says:\n\n!- MORE -\n\nMARA\nMore what?\n',
    ],
    [
      'a header that begins like a scene heading',
      [
        sheet(1, [cue('MARA'), line('Hi.'), null, cue('BEN'), line('Yo.')], [textRun(108, 760, 'INT. OFFICE')]),
        sheet(2, [cue('MARA'), line('Bye.')], [textRun(108, 760, 'INT. OFFICE')]),
      ],
      'INT. OFFICE\n\nMARA\nHi.\n\nBEN\nYo.\n\nINT. OFFICE\n\nMARA\nBye.\n',
    ],
    [
      'a speech broken over a page with MORE and the continued cue',
      [
        sheet(1, [HEADING, null, cue('MARA'), line('I waited all night'), line('for you.'), wryly('(MORE)')]),
        sheet(2, [cue("MARA (CONT'D)"), line('And you never came.'), null, cue('BEN'), line('Sorry.')]),
      ],
      'INT. HALL - NIGHT\n\nMARA\nI waited all night for you. And you never came.\n\nBEN\nSorry.\n',
    ],
    ...(
      [
        ["MARA (CONT'D) (V.O.)", '(MORE)', 'the continued mark before the extension'],
        ['MARA (V.O.) (CONT\u2019D)', null, 'a typographic apostrophe and no MORE'],
        ['MARA (V.O.) (CONT.)', null, 'a shortened mark and no MORE'],
        ["MARA (V.O.) CONT'D", '- MORE -', 'the mark without brackets and MORE between dashes'],
        ['MARA (V.O.) CONTD', '\u2014MORE\u2014', 'the mark without brackets or apostrophe and MORE between long dashes'],
        ["MARA CONT'D (V.O.)", null, 'the mark without brackets before the extension and no MORE'],
        ["MARA (V.O.) (cont'd)", '[MORE]', 'the mark in lower case and MORE in square brackets'],
      ] as const
    ).map(([continued, more, form]): [string, PdfPage[], string] => [
      `a speech broken over a page, continued in another program's form: ${form}`,
      [
        sheet(1, [HEADING, null, cue('MARA (V.O.)'), line('I waited all night'), line('for you.'), more === null ? null : more.startsWith('(') ? wryly(more) : cue(more)]),
        sheet(2, [cue(continued), line('And you never came.'), null, cue('BEN'), line('Sorry.')]),
      ],
      'INT. HALL - NIGHT\n\nMARA (V.O.)\nI waited all night for you. And you never came.\n\nBEN\nSorry.\n',
    ]),
    [
      'wrapped dialogue, a new paragraph after a blank and a parenthetical over two lines',
      [
        sheet(1, [
          HEADING,
          null,
          cue('MARA'),
          wryly('(to Ben, who is'),
          wryly('not listening)'),
          line('One line'),
          line('wrapped.'),
          null,
          line('A new thought.'),
          null,
          cue('BEN'),
          line('Fine.'),
          null,
          cue('ANNA'),
          line('Go.'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMARA\n(to Ben, who is not listening)\nOne line wrapped.\nA new thought.\n\nBEN\nFine.\n\nANNA\nGo.\n',
    ],
    [
      'forcing marks for capitals, lower-case cues, cues opening with a mark, headings and transitions',
      [
        sheet(1, [
          HEADING,
          null,
          action('BANG!'),
          null,
          cue('Mara'),
          line('Who is there?'),
          null,
          cue('BEN'),
          line('Me.'),
          null,
          cue('#1 FAN'),
          line('Sign this!'),
          null,
          ['right', 'CUT TO:'],
          null,
          ['right', 'SLOW FADE'],
          null,
          action('~ a tilde starts this'),
          null,
          action('Two *stars* and [[brackets]], a[i]]>0.'),
          null,
          ['center', 'THE END'],
        ]),
      ],
      'INT. HALL - NIGHT\n\n!BANG!\n\n@Mara\nWho is there?\n\nBEN\nMe.\n\n@#1 FAN\nSign this!\n\nCUT TO:\n\n> SLOW FADE\n\n!~ a tilde starts this\n\n' +
        'Two \\*stars\\* and [ [brackets]], a[i]]>0.\n\n> THE END <\n',
    ],
    [
      'short words that end a line, set as runs of their own at the right edge',
      [
        sheet(1, [HEADING, null, cue('MARA'), line('Well?')], [
          ...wordRuns(108, 660, 'Mara reads the letter, folds it, then looks over at Ben. He'),
          ...wordRuns(108, 648, 'nods.'),
          ...wordRuns(108, 624, 'Ben pulls the old ledger from the shelf and opens it wide. A'),
          ...wordRuns(108, 612, 'moth flies out.'),
          textRun(561.6, 660, '*'),
          textRun(540, 624, '*'),
          textRun(561.6, 600, '*'),
          textRun(72, 708, '4'),
          textRun(550.8, 708, '4'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMARA\nWell?\n\nMara reads the letter, folds it, then looks over at Ben. He nods.\n\n' +
        'Ben pulls the old ledger from the shelf and opens it wide. A moth flies out.\n',
    ],
    [
      'an action paragraph carried over a page break',
      [
        sheet(1, [HEADING, null, cue('MARA'), line('Here.'), null, action('Mara walks down the long corridor past the rows'), action('of closed doors')], [
          textRun(450, 40, '(CONTINUED)'),
        ]),
        sheet(2, [action('until she reaches the last one.'), null, action('It is locked.')], [
          textRun(525.6, 744, '2.'),
          textRun(108, 730, 'CONTINUED:'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMARA\nHere.\n\nMara walks down the long corridor past the rows of closed doors until she reaches the last one.\n\n' +
        'It is locked.\n',
    ],
    [
      'paragraphs that end a page or change case at the break stay apart',
      [
        sheet(1, [HEADING, null, cue('MARA'), line('Here.'), null, action('Mara waits.')]),
        sheet(2, [action('Ben comes in and'), null, cue('BEN'), line('Hi.')]),
        sheet(3, [action('BANG!'), null, action('Silence.')]),
      ],
      'INT. HALL - NIGHT\n\nMARA\nHere.\n\nMara waits.\n\nBen comes in and\n\nBEN\nHi.\n\n!BANG!\n\nSilence.\n',
    ],
    [
      'a title page',
      [
        sheet(1, [], [
          textRun(252, 500, '"THE LONG NIGHT"'),
          textRun(288, 476, 'Written by'),
          textRun(284.4, 464, 'Ann Lee'),
          textRun(108, 100, 'Ann Lee'),
          textRun(108, 88, 'ann@example.com'),
          textRun(432, 76, 'Draft 2'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: THE LONG NIGHT\nCredit: Written by\nAuthor: Ann Lee\nDraft date: Draft 2\nContact: Ann Lee\n\tann@example.com\n\n' +
        'INT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      'a title page with the date beside the contact and lines past the author',
      [
        sheet(1, [], [
          textRun(252, 500, 'THE LONG NIGHT'),
          textRun(288, 476, 'Written by'),
          textRun(284.4, 464, 'Ann Lee'),
          textRun(270, 440, 'Ben Cho'),
          textRun(108, 100, 'Ann Lee'),
          textRun(108, 88, 'ann@example.com'),
          textRun(432, 88, '1 May 2025'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: THE LONG NIGHT\nCredit: Written by\nAuthor: Ann Lee\nSource: Ben Cho\nDraft date: 1 May 2025\nContact: Ann Lee\n\tann@example.com\n\n' +
        'INT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      // A word processor's title page: each author a centred entry of its own, the first closing on a comma.
      'a title page naming its authors over two entries, then the source',
      [
        sheet(1, [], [
          textRun(252, 500, 'THE LONG NIGHT'),
          textRun(288, 464, 'Written by'),
          textRun(273.6, 428, 'Ann Lee,'),
          textRun(237.6, 392, 'Ben Cho & Kim Park'),
          textRun(241.2, 356, 'Based on the novel'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: THE LONG NIGHT\nCredit: Written by\nAuthor: Ann Lee,\n\tBen Cho & Kim Park\nSource: Based on the novel\n\n' +
        'INT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      // As another program prints one: the source two lines under the author, the date over the contact.
      'a title page with a source of two lines under the author',
      [
        sheet(1, [], [
          textRun(273.6, 531.7, 'SUNFLOWER'),
          textRun(262.8, 483.7, 'Piotr Jamroz'),
          textRun(158.4, 423.7, 'NYC Midnight Screenwriting Challenge 2020'),
          textRun(75.6, 411.6, 'Round 1 / Heat 63 - Drama / Getting married / An insurance agent'),
          textRun(360, 171.7, '25/04/2020'),
          textRun(360, 159.7, 'pm@example.com'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: SUNFLOWER\nAuthor: Piotr Jamroz\nSource: NYC Midnight Screenwriting Challenge 2020\n' +
        '\tRound 1 / Heat 63 - Drama / Getting married / An insurance agent\nDraft date: 25/04/2020\nContact: pm@example.com\n\n' +
        'INT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      // A word without case is no scene or revision mark, whatever its length: read as one, it was lost.
      // Set at the right edge it is a transition in a left-to-right script, and in a right-to-left one its margin.
      'short lines without case set at the right edge',
      [sheet(1, [HEADING, null, action('マラが待つ。'), null, cue('マラ'), line('こんにちは。'), null, ['right', '暗転'], null, action('EXT. YARD - DAY'), null, ['right', 'שקט.']])],
      'INT. HALL - NIGHT\n\nマラが待つ。\n\n@マラ\nこんにちは。\n\n> 暗転\n\nEXT. YARD - DAY\n\nשקט.\n',
    ],
    [
      // The contact in the left column at the foot, the draft and its registration in the right one.
      'a title page whose foot holds two columns',
      [
        sheet(1, [], [
          textRun(255.6, 500, 'THE LONG NIGHT'),
          textRun(262.8, 464, 'Ann Smith'),
          textRun(72, 120, 'Ann Smith'),
          textRun(400, 120, 'Blue draft'),
          textRun(72, 108, '12 Elm St'),
          textRun(400, 108, 'May 1, 2024'),
          textRun(72, 96, 'ann@example.com'),
          textRun(400, 96, 'WGA 123456'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: THE LONG NIGHT\nAuthor: Ann Smith\nDraft date: Blue draft\n\tMay 1, 2024\n\tWGA 123456\nContact: Ann Smith\n\t12 Elm St\n\tann@example.com\n\n' +
        'INT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      'a title page with the copyright in the corner under the date',
      [
        sheet(1, [], [
          textRun(248.4, 500, 'MY LIVING MEMORY'),
          textRun(298.8, 476, 'by'),
          textRun(270, 464, 'Dan Rahmel'),
          textRun(108, 100, 'dan@example.com'),
          textRun(468, 100, '1 May 2006'),
          textRun(324, 88, '(c) Copyright Dan Rahmel 2006'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: MY LIVING MEMORY\nCredit: by\nAuthor: Dan Rahmel\nDraft date: 1 May 2006\nContact: dan@example.com\n' +
        'Copyright: (c) Copyright Dan Rahmel 2006\n\nINT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      'a title page with its contact set at the left margin under the centred lines',
      [
        sheet(1, [], [
          textRun(270, 500, 'NIGHT'),
          textRun(270, 476, 'Ann Lee'),
          textRun(241.2, 452, 'Based on the novel'),
          textRun(108, 428, 'Ann Lee'),
          textRun(108, 416, 'ann@example.com'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: NIGHT\nAuthor: Ann Lee\nSource: Based on the novel\nContact: Ann Lee\n\tann@example.com\n\nINT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      'in a script that sets scenes apart by space, a heading after a transition without it and capitals atop a full page',
      [
        sheet(1, [
          action('FADE IN:'),
          null,
          action('EXT. OUTSIDE - DAY'),
          null,
          action('The sun breaks through the clouds.'),
          null,
          null,
          action('INT. CHURCH - DAY'),
          null,
          action('Chris waits.'),
          null,
          null,
          action('EXT. CHURCH - DAY'),
          null,
          action('Rosie runs.'),
          null,
          null,
          action('INT. HOUSE - NIGHT'),
          null,
          action('Chris sleeps.'),
        ]),
        sheet(2, [action('BUZZ!'), null, action('Chris wakes.'), null, null, action('EXT. YARD - DAY'), null, action('Rain.')]),
      ],
      '!FADE IN:\n\nEXT. OUTSIDE - DAY\n\nThe sun breaks through the clouds.\n\nINT. CHURCH - DAY\n\nChris waits.\n\nEXT. CHURCH - DAY\n\n' +
        'Rosie runs.\n\nINT. HOUSE - NIGHT\n\nChris sleeps.\n\n!BUZZ!\n\nChris wakes.\n\nEXT. YARD - DAY\n\nRain.\n',
    ],
  ])('%s', (_name, pages, fountain) => {
    expect(pdfPagesToFountain(pages).fountain).toBe(fountain);
  });

  // A date set under the contact in one block: only its form tells it from the address.
  it.each(['2025', 'Spring 2025', '2025-05-01', 'Sept. 2025', '5 Sept 2025', 'Oct 3, 2025'])('reads the draft date %s under the contact', (date) => {
    const title = sheet(1, [], [
      textRun(288, 500, 'NIGHT'),
      textRun(270, 476, 'Written by'),
      textRun(280.8, 464, 'Ann Lee'),
      textRun(108, 112, 'Ann Lee'),
      textRun(108, 100, 'ann@example.com'),
      textRun(108, 76, date),
    ]);
    expect(pdfPagesToFountain([title, sheet(2, [HEADING, null, cue('MARA'), line('Hi.')])]).fountain).toBe(
      `Title: NIGHT\nCredit: Written by\nAuthor: Ann Lee\nDraft date: ${date}\nContact: Ann Lee\n\tann@example.com\n\nINT. HALL - NIGHT\n\nMARA\nHi.\n`,
    );
  });

  // Each row lost or misplaced text before: a speech given to another speaker, a line dropped,
  // a heading read as action.
  it.each<[string, PdfPage[], string]>([
    [
      'a cue that opens two pages inside the header zone',
      [
        sheet(1, [HEADING, null, action('Mara waits.')], [textRun(266.4, 740, 'MARA'), textRun(180, 728, 'First.')]),
        sheet(2, [action('Ben sits.'), null, cue('BEN'), line('Go on.')], [
          textRun(266.4, 740, 'MARA'),
          textRun(180, 728, 'Second.'),
          textRun(525.6, 760, '2.'),
        ]),
      ],
      'MARA\nFirst.\n\nINT. HALL - NIGHT\n\nMara waits.\n\nMARA\nSecond.\n\nBen sits.\n\nBEN\nGo on.\n',
    ],
    [
      'short capitals action lines in a script of long speeches',
      [
        sheet(1, [
          HEADING,
          null,
          cue('MARA'),
          ...['I have waited', 'for you all night', 'and all of the day', 'and you never came', 'back to me here'].map(line),
          null,
          action('BUZZ!'),
          null,
          cue('BEN'),
          ...['I was busy with', 'the work you gave', 'me at the office', 'all of the week'].map(line),
        ]),
        sheet(2, [action('LATER...'), null, cue('MARA'), ...['So you say to me', 'every time I ask', 'and every night'].map(line)]),
      ],
      'INT. HALL - NIGHT\n\nMARA\nI have waited for you all night and all of the day and you never came back to me here\n\n' +
        '!BUZZ!\n\nBEN\nI was busy with the work you gave me at the office all of the week\n\n!LATER...\n\n' +
        'MARA\nSo you say to me every time I ask and every night\n',
    ],
    [
      'a title block set left of the body',
      [
        sheet(1, [], [textRun(72, 500, 'THE LONG NIGHT'), textRun(72, 488, 'by Ann Lee')]),
        sheet(2, [HEADING, null, action('Mara waits by the door.'), null, cue('MARA'), line('Hello.'), null, action('Ben comes in.')]),
      ],
      'Title: THE LONG NIGHT\nAuthor: Ann Lee\n\nINT. HALL - NIGHT\n\nMara waits by the door.\n\nMARA\nHello.\n\nBen comes in.\n',
    ],
    [
      'side-by-side speeches in this program\'s layout',
      [
        sheet(1, [HEADING, null, action('They both speak.')], [
          textRun(180, 672, 'GUY'),
          textRun(403.2, 672, 'GIRL'),
          textRun(144, 660, '(quietly)'),
          textRun(331.2, 660, 'Nice to meet'),
          textRun(108, 648, 'Oh.'),
          textRun(331.2, 648, 'you.'),
          textRun(108, 624, 'He nods.'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nThey both speak.\n\nGUY\n(quietly)\nOh.\n\nGIRL ^\nNice to meet you.\n\nHe nods.\n',
    ],
    [
      'side-by-side speeches with both cues on one baseline, as other programs print them',
      [
        sheet(1, [HEADING, null, action('They both speak.'), null, cue('MARA'), line('Well?')], [
          textRun(180, 636, 'GUY'),
          textRun(396, 636, 'GIRL'),
          textRun(144, 624, 'Oh.'),
          textRun(360, 624, 'Nice.'),
          textRun(108, 600, 'He nods.'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nThey both speak.\n\nMARA\nWell?\n\nGUY\nOh.\n\nGIRL ^\nNice.\n\nHe nods.\n',
    ],
    [
      'a first page that opens with a speech, not a title block',
      [
        sheet(1, [cue('MARA (V.O.)'), line('Where were you?'), null, cue('BEN (V.O.)'), line('Out.')]),
        sheet(2, [HEADING, null, action('Mara waits.'), null, cue('MARA'), line('Hi.')]),
      ],
      'MARA (V.O.)\nWhere were you?\n\nBEN (V.O.)\nOut.\n\nINT. HALL - NIGHT\n\nMara waits.\n\nMARA\nHi.\n',
    ],
    [
      'a title over two lines and two authors',
      [
        sheet(1, [], [
          textRun(266.4, 500, 'THE LONG'),
          textRun(280.8, 488, 'NIGHT'),
          textRun(270, 452, 'Written by'),
          textRun(277.2, 428, 'Ann Lee'),
          textRun(277.2, 416, 'Ben Cho'),
        ]),
        sheet(2, [HEADING, null, cue('MARA'), line('Hi.')]),
      ],
      'Title: THE LONG\n\tNIGHT\nCredit: Written by\nAuthor: Ann Lee\n\tBen Cho\n\nINT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      'a script in Russian, headings without the English prefixes',
      [
        sheet(1, [
          action('ИНТ. КВАРТИРА – ДЕНЬ'),
          null,
          action('Маша входит.'),
          null,
          cue('МАША'),
          wryly('(тихо)'),
          line('Привет.'),
        ]),
      ],
      '.ИНТ. КВАРТИРА – ДЕНЬ\n\nМаша входит.\n\nМАША\n(тихо)\nПривет.\n',
    ],
    [
      'a script in Japanese, cues without letter case',
      [sheet(1, [action('ジョンが入院。'), null, cue('ジョン'), wryly('（失われた）'), line('この場所は何ですか？')])],
      'ジョンが入院。\n\n@ジョン\n（失われた）\nこの場所は何ですか？\n',
    ],
    [
      'headings told by a scene number in the margin or by the space a scene opens with',
      [
        sheet(1, [
          action('KUCHNIA'),
          null,
          action('Marek gotuje.'),
          null,
          null,
          HEADING,
          null,
          action('Mara waits.'),
          null,
          action('BANG!'),
          null,
          null,
          action('TITLE CARD:'),
          null,
          action('Rain.'),
          null,
          null,
          action('EXT. YARD - DAY'),
          null,
          action('Ben runs.'),
          null,
          cue('BEN'),
          line('Hey.'),
        ], [textRun(72, 708, '1'), textRun(550.8, 708, '1')]),
      ],
      '.KUCHNIA\n\nMarek gotuje.\n\nINT. HALL - NIGHT\n\nMara waits.\n\n!BANG!\n\n.TITLE CARD:\n\nRain.\n\nEXT. YARD - DAY\n\nBen runs.\n\nBEN\nHey.\n',
    ],
    [
      'a heading too long for one line, a cue reaching past the right edge, a lone emphasis mark',
      [
        sheet(1, [
          action('INT. THE VERY LONG CORRIDOR OF THE OLD HOUSE ON THE HILL -'),
          action('NIGHT'),
          null,
          action('Ben reads snake_case aloud.'),
          null,
          cue('MARA'),
          line('Read it again.'),
          null,
          cue('VERY VERY VERY VERY VERY VERY VERY VERY VERY VERY'),
          line('Hello.'),
          null,
          ['right', 'CUT TO:'],
        ]),
      ],
      'INT. THE VERY LONG CORRIDOR OF THE OLD HOUSE ON THE HILL - NIGHT\n\nBen reads snake\\_case aloud.\n\nMARA\nRead it again.\n\n' +
        'VERY VERY VERY VERY VERY VERY VERY VERY VERY VERY\nHello.\n\nCUT TO:\n',
    ],
    [
      'a cue printed over three lines',
      [
        sheet(1, [
          HEADING,
          null,
          action('Mara waits by the door, listening to the rain on the glass,'),
          action('and counts.'),
          null,
          cue('MARA'),
          line('Where were you all night?'),
          line('I waited by the door'),
          line('until the rain stopped.'),
          null,
          cue('BEN'),
          line('Out in the rain, out'),
          line('where the trains run,'),
          line('looking for you.'),
          null,
          cue('THE VERY VERY VERY VERY VERY VERY'),
          cue('VERY VERY VERY VERY VERY'),
          cue('LONG NAME'),
          line('Hello.'),
          null,
          cue('MARA'),
          line('Hi.'),
        ]),
      ],
      'INT. HALL - NIGHT\n\nMara waits by the door, listening to the rain on the glass, and counts.\n\nMARA\nWhere were you all night? I waited by the door until the rain stopped.\n\n' +
        'BEN\nOut in the rain, out where the trains run, looking for you.\n\nTHE VERY VERY VERY VERY VERY VERY VERY VERY VERY VERY VERY LONG NAME\nHello.\n\nMARA\nHi.\n',
    ],
    [
      'a forced heading atop a page after a page break and a forced action that begins like a heading, in a script that sets scenes apart by space',
      [
        sheet(1, [
          action('INT. BASIC BLOCKS - DAY'),
          null,
          action('Action.'),
          null,
          null,
          action('EXT. BASIC BLOCKS - NIGHT'),
          null,
          action('Action.'),
          null,
          null,
          action('INT. FORMATTING - DAY'),
          null,
          action('Normal test.'),
          null,
          null,
          action('INT. SCENE - DAY'),
          null,
          action('Action.'),
          null,
          action('Normal test, underline test,'),
          action('italic test.'),
        ]),
        sheet(2, [action('Page break test...')]),
        sheet(3, [
          action('FORCED HEADER'),
          null,
          action('Action.'),
          null,
          null,
          action('INT. SPLIT DIALOGUE - DUSK'),
          null,
          action('Action.'),
          null,
          null,
          action('WNĘTRZE. FORCED ELEMENTS - NIGHT'),
          null,
          action('INT. ACTION'),
          null,
          cue('HERO 1'),
          line('blah blah blah'),
          null,
          null,
          action('INT. LATIN TEST - DAWN'),
          null,
          action('Action.'),
        ]),
      ],
      'INT. BASIC BLOCKS - DAY\n\nAction.\n\nEXT. BASIC BLOCKS - NIGHT\n\nAction.\n\nINT. FORMATTING - DAY\n\nNormal test.\n\nINT. SCENE - DAY\n\n' +
        'Action.\n\nNormal test, underline test, italic test.\n\nPage break test...\n\n.FORCED HEADER\n\nAction.\n\nINT. SPLIT DIALOGUE - DUSK\n\n' +
        'Action.\n\n.WNĘTRZE. FORCED ELEMENTS - NIGHT\n\n!INT. ACTION\n\nHERO 1\nblah blah blah\n\nINT. LATIN TEST - DAWN\n\nAction.\n',
    ],
    [
      'a forced heading atop a page after a page break, in a script that gives headings no space of their own',
      [
        sheet(1, [
          action('INT. BASIC BLOCKS - DAY'),
          null,
          action('Action. action. action.'),
          null,
          cue('HERO 1'),
          line('Blah blah blah blah.'),
          null,
          action('INT. FORMATTING - DAY'),
          null,
          action('Normal test, underline test,'),
          action('italic test.'),
        ]),
        sheet(2, [action('Page break test...')]),
        sheet(3, [
          action('FORCED HEADER'),
          null,
          action('Action.'),
          null,
          action('INT. SPLIT DIALOGUE - DUSK'),
          null,
          cue('HERO 1'),
          line('Blah blah blah blah'),
          line('blah blah.'),
          null,
          action('Action.'),
        ]),
      ],
      'INT. BASIC BLOCKS - DAY\n\nAction. action. action.\n\nHERO 1\nBlah blah blah blah.\n\nINT. FORMATTING - DAY\n\n' +
        'Normal test, underline test, italic test.\n\nPage break test...\n\n.FORCED HEADER\n\nAction.\n\nINT. SPLIT DIALOGUE - DUSK\n\n' +
        'HERO 1\nBlah blah blah blah blah blah.\n\nAction.\n',
    ],
    [
      'action that opens the script like a title-page entry',
      [sheet(1, [action('Title: none, the note said.'), null, HEADING, null, cue('MARA'), line('Hi.')])],
      '!Title: none, the note said.\n\nINT. HALL - NIGHT\n\nMARA\nHi.\n',
    ],
    [
      // Read as marks, the brackets hid the words between them from the printed script.
      'printed brackets three in a row, and marks in a parenthetical',
      [sheet(1, [HEADING, null, action('Look [[[here]]].'), null, cue('MARA'), wryly('(to [[Ben]], *low*)'), line('Go.')])],
      'INT. HALL - NIGHT\n\nLook [ [ [here]]].\n\nMARA\n(to [ [Ben]], \\*low\\*)\nGo.\n',
    ],
    [
      'the margin of a short script with one line set left of it',
      [sheet(1, [[72, 'Blue revision, all changes marked'], null, HEADING, null, action('Rain falls.'), null, cue('MARA'), line('Hello there.'), null, action('She leaves.')])],
      'Blue revision, all changes marked\n\nINT. HALL - NIGHT\n\nRain falls.\n\nMARA\nHello there.\n\nShe leaves.\n',
    ],
  ])('keeps %s', (_name, pages, fountain) => {
    expect(pdfPagesToFountain(pages).fountain).toBe(fountain);
  });

  // Programs print the two columns of side-by-side speeches on baselines of their own: each column is
  // read by itself, and a speech after them keeps its cue. Every row but the first came in jumbled
  // (lines of one column read into the other, cues as action); the first lost the cue after them.
  describe('side-by-side speeches whose columns stand apart', () => {
    /** A pair of columns, cues at 180 and 396, the right one `shift` points lower; the next speech under the longer one. */
    function pair(shift: number, left: readonly string[], right: readonly string[]): PdfPage {
      const column = (x: number, top: number, texts: readonly string[]) =>
        texts.map((text, i) => textRun(i === 0 ? x : opensParen(text) ? x - 14.4 : x - 36, top - 12 * i, text));
      const opensParen = (text: string) => text.startsWith('(');
      const bottom = Math.min(636 - 12 * left.length, 636 - shift - 12 * right.length);
      return sheet(1, [HEADING, null, action('They both speak.')], [
        ...column(180, 636, left),
        ...column(396, 636 - shift, right),
        textRun(266.4, bottom - 12, 'MARA'),
        textRun(180, bottom - 24, 'Well?'),
        textRun(108, bottom - 48, 'He nods.'),
      ]);
    }
    const SAID = 'INT. HALL - NIGHT\n\nThey both speak.\n\n';
    const AFTER = '\n\nMARA\nWell?\n\nHe nods.\n';

    it.each<[string, number, string[], string[], string]>([
      ['on one baseline', 0, ['GUY', 'Oh. Well then', 'I suppose so.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\nOh. Well then I suppose so.\n\nGIRL ^\nNice to meet you.'],
      ['the right one half a line lower', 6, ['GUY', 'Oh. Well then', 'I suppose so.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\nOh. Well then I suppose so.\n\nGIRL ^\nNice to meet you.'],
      ['the right one half a line higher', -6, ['GUY', 'Oh. Well then', 'I suppose so.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\nOh. Well then I suppose so.\n\nGIRL ^\nNice to meet you.'],
      ['the right one a whole line lower', 12, ['GUY', 'Oh. Well then', 'I suppose so.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\nOh. Well then I suppose so.\n\nGIRL ^\nNice to meet you.'],
      ['the right one a whole line higher', -12, ['GUY', 'Oh.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\nOh.\n\nGIRL ^\nNice to meet you.'],
      ['a parenthetical in one column only', 6, ['GUY', '(quietly)', 'Oh.'], ['GIRL', 'Nice to meet', 'you.'], 'GUY\n(quietly)\nOh.\n\nGIRL ^\nNice to meet you.'],
      ['a parenthetical over two lines, the left column longer', 12, ['GUY', '(quietly, to', 'nobody)', 'Oh. Well then', 'I suppose so', 'after all.'], ['GIRL (V.O.)', 'No.'], 'GUY\n(quietly, to nobody)\nOh. Well then I suppose so after all.\n\nGIRL (V.O.) ^\nNo.'],
      ['the right column longer, by four lines', 6, ['GUY', 'Oh.'], ['GIRL', 'Nice to meet', 'you, at last,', 'after all the', 'letters and', 'the calls.'], 'GUY\nOh.\n\nGIRL ^\nNice to meet you, at last, after all the letters and the calls.'],
    ])('%s', (_name, shift, left, right, speeches) => {
      const { fountain, summary } = pdfPagesToFountain([pair(shift, left, right)]);
      expect(fountain).toBe(SAID + speeches + AFTER);
      expect(summary).toMatchObject({ unclassifiedLines: 0, warnings: [] });
    });

    it('reads two speeches one under the other, not side by side', () => {
      // A cue whose speech ends one line before a cue set further right is no pair.
      const page = sheet(1, [HEADING, null, cue('MARA'), line('Hi.'), null, [380, 'BEN'], line('Yes.')]);
      expect(pdfPagesToFountain([page]).fountain).not.toContain('^');
    });
  });

  it('counts what it found and words the summary', () => {
    const pages = [sheet(1, [HEADING, null, cue('MARA'), line('Hello there,'), line('my friend.'), null, cue('BEN'), wryly('(beat)')])];
    const { summary } = pdfPagesToFountain(pages);
    expect(summary).toEqual<PdfImportSummary>({
      pages: 1,
      pagesWithoutText: 0,
      elements: { scene_heading: 1, action: 0, character: 2, dialogue: 1, parenthetical: 1, transition: 0, centered: 0 },
      unclassifiedLines: 0,
      droppedArtifacts: 0,
      titlePageDetected: false,
      warnings: [],
    });
    expect(formatPdfImportSummary(summary)).toBe('Imported 1 page: 1 scene, 2 character cues, 1 line of dialogue.');
  });

  it('warns about skipped pages, unclassified lines and side-by-side speeches', () => {
    const pages = [
      sheet(1, [
        HEADING,
        null,
        cue('MARA'),
        line('Hello.'),
        null,
        cue('BEN'),
        line('Hi.'),
        null,
        [230, 'ANNA'],
        null,
        [200, 'something odd'],
      ]),
      sheet(2, []),
    ];
    const { summary } = pdfPagesToFountain(pages);
    expect(summary.warnings).toEqual([
      '1 page had no selectable text and was skipped.',
      '2 lines did not match a known screenplay element and were imported as action.',
      'This script uses dual dialogue, which is not converted yet. 1 side-by-side line needs checking by hand.',
    ]);
    expect(formatPdfImportSummary(summary)).toBe(
      `Imported 2 pages: 1 scene, 2 character cues, 2 lines of dialogue. ${summary.warnings.join(' ')}`,
    );
  });

  it('warns when there is no dialogue column', () => {
    const { summary } = pdfPagesToFountain([sheet(1, [HEADING, null, action('Rain.')])]);
    expect(summary.warnings).toEqual(['No dialogue column was detected, so every line was imported as action.']);
  });

  it.each<[string, PdfPage[], string, string]>([
    ['no pages', [], 'image_only', IMAGE_ONLY_MESSAGE],
    ['only blank runs', [sheet(1, [[108, '   ']])], 'image_only', IMAGE_ONLY_MESSAGE],
    ['only a title page', [sheet(1, [['center', 'THE LONG NIGHT'], null, ['center', 'by Ann Lee']])], 'no_screenplay_structure', NO_SCREENPLAY_TEXT_MESSAGE],
    ['a letter', [sheet(1, [action('Dear Ann,'), null, action('Thank you for the lovely flowers.')])], 'no_screenplay_structure', NOT_A_SCREENPLAY_MESSAGE],
    ['only glyphs whose font names no letters', [sheet(1, [action('\u0001\u0002\u0003\u0004'), null, action('\u0005\u0002\uFFFD')])], 'image_only', UNREADABLE_TEXT_MESSAGE],
  ])('fails for %s', (_name, pages, code, message) => {
    let failure: unknown;
    try {
      pdfPagesToFountain(pages);
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(PdfImportError);
    expect(failure).toMatchObject({ name: 'PdfImportError', code, message });
  });
});

describe('measureSceneSpacing', () => {
  it('learns the space before headings from more headings than a call takes arguments', () => {
    const lines: PdfLine[] = [];
    const at = (y: number, text: string, gapAbove: number): PdfLine =>
      ({ page: 1, y, x: 108, right: 300, text, gapAbove, isArtifact: false, segments: [], numbered: false });
    for (let n = 0; n < 150_000; n++) {
      lines.push(at(700, `INT. ROOM ${n} - DAY`, 36), at(676, 'Rain.', 24), at(652, 'Wind.', 24));
    }
    const geometry = { leftMargin: 108, dialogueIndent: null, parentheticalIndent: null, characterIndent: null, rightEdge: 540, lineHeight: 12 };
    expect(measureSceneSpacing(lines, geometry)).toEqual({ blanks: 2, learned: true, paragraph: 1 });
  });
});

describe('pdfPagesToPlainText', () => {
  it('gives the text as it reads, page furniture left out', () => {
    const pages = [
      sheet(1, [action('Dear Ann,'), null, action('Thank you for'), action('the flowers.')]),
      sheet(2, [action('Yours, Ben')], [textRun(525.6, 744, '2.')]),
    ];
    expect(pdfPagesToPlainText(pages)).toBe('Dear Ann,\n\nThank you for\nthe flowers.\n\nYours, Ben\n');
    expect(pdfPagesToPlainText([sheet(1, [])])).toBeNull();
  });
});

describe('the step between lines where no paragraph wraps', () => {
  /** Pages whose runs carry their type size, as the extractor gives it. */
  const sized = (pages: PdfPage[], size = 12): PdfPage[] => pages.map((page) => ({ ...page, runs: page.runs.map((run) => ({ ...run, size })) }));
  // Every paragraph one line, an empty line between them and three before each later heading:
  // the gaps are 24 and 48 points, and the step was taken as 24, which joined the paragraphs.
  const oneLiners = sheet(1, [
    HEADING,
    null,
    action('Mara waits by the door'),
    null,
    action('Ben leaves'),
    null,
    null,
    null,
    action('EXT. YARD - DAY'),
    null,
    action('Rain on the roof and the yard'),
    null,
    action('A dog barks'),
  ]);

  it('keeps one-line paragraphs apart, as a screenplay and as plain text', () => {
    const text = 'INT. HALL - NIGHT\n\nMara waits by the door\n\nBen leaves\n\nEXT. YARD - DAY\n\nRain on the roof and the yard\n\nA dog barks\n';
    expect(pdfPagesToFountain(sized([oneLiners])).fountain).toBe(text);
    expect(pdfPagesToPlainText(sized([oneLiners]))).toBe(text);
    // Type of 11 points set 13 apart: the 26-point gap is still a line and an empty one.
    const eleven = { ...oneLiners, runs: oneLiners.runs.map((run) => ({ ...run, y: 708 - ((708 - run.y) / 12) * 13, size: 11 })) };
    expect(pdfPagesToPlainText([eleven])).toBe(text);
  });

  it('keeps the step of text set with double spacing, whose wrapped lines stand a step apart', () => {
    const prose = sheet(1, [
      action('It was a dark and stormy night; the rain fell in'),
      null,
      action('torrents, except at occasional intervals, when it'),
      null,
      action('was checked by a violent gust of wind which swept'),
      null,
      action('up the streets.'),
      null,
      null,
      null,
      action('Then the night was still, and the rain had stopped'),
      null,
      action('at last.'),
    ]);
    expect(pdfPagesToPlainText(sized([prose]))).toBe(
      'It was a dark and stormy night; the rain fell in\ntorrents, except at occasional intervals, when it\n' +
        'was checked by a violent gust of wind which swept\nup the streets.\n\nThen the night was still, and the rain had stopped\nat last.\n',
    );
  });
});

describe('line breaks the writer typed inside a paragraph', () => {
  // A paragraph of action and a speech each wrapped at their column's width, as the printing
  // program sets them: they show how far its lines reach.
  const wrapped = [
    action('Mara crosses the hall, stops at the door and listens for a'),
    action('long while before she knocks.'),
    null,
    cue('BEN'),
    line('I waited here all night for you, and'),
    line('nobody came.'),
    null,
  ];

  it.each<[string, Row[], string]>([
    [
      'an address in action and a song in a speech keep their lines',
      [
        action('The card reads:'),
        action('Ben Lee'),
        action('12 Long Road'),
        null,
        cue('MARA'),
        line('Happy birthday to you,'),
        line('happy birthday to you.'),
      ],
      'The card reads:\nBen Lee\n12 Long Road\n\nMARA\nHappy birthday to you,\nhappy birthday to you.\n',
    ],
    [
      'a line wrapped early by a program counting marks that do not print is joined',
      [action('Normal test, underline test, italic test, bold'), action('test, bold and italic test.')],
      'Normal test, underline test, italic test, bold test, bold and italic test.\n',
    ],
    [
      'a first line in capitals over more lines stays action',
      [action('NO ENTRY'), action('after dark')],
      '!NO ENTRY\nafter dark\n',
    ],
  ])('%s', (_name, rows, expected) => {
    const { fountain } = pdfPagesToFountain([sheet(1, [HEADING, null, ...wrapped, ...rows])]);
    const lead = 'INT. HALL - NIGHT\n\nMara crosses the hall, stops at the door and listens for a long while before she knocks.\n\nBEN\nI waited here all night for you, and nobody came.\n\n';
    expect(fountain).toBe(`${lead}${expected}`);
  });

  it('joins every line where no line at the column was wrapped, showing how far lines reach', () => {
    const { fountain } = pdfPagesToFountain([sheet(1, [HEADING, null, action('The card reads:'), action('Ben Lee'), null, cue('MARA'), line('Row, row,'), line('row your boat.')])]);
    expect(fountain).toBe('INT. HALL - NIGHT\n\nThe card reads: Ben Lee\n\nMARA\nRow, row, row your boat.\n');
  });
});

describe('a script printed and read back', () => {
  const SKIPPED = new Set(['dialogue_begin', 'dialogue_end', 'spaces', 'page_break']);

  function elementSequence(blocks: readonly ScriptBlock[]): string[] {
    const out: string[] = [];
    for (const block of blocks) {
      if (block.kind === 'element') {
        if (!SKIPPED.has(block.token.type)) out.push(`${block.token.type}: ${block.token.text}`);
      } else if (block.kind !== 'title_field') {
        const units = block.kind === 'dialogue' ? [block.unit] : block.columns.flat();
        if (block.kind === 'dual_dialogue') out.push('side by side:');
        for (const unit of units) {
          out.push(`character: ${unit.characterName}`);
          for (const part of unit.parts) out.push(`${part.type}: ${part.text}`);
        }
      }
    }
    return out;
  }

  it('keeps every element in order across page splits', async () => {
    const speech = Array.from({ length: 30 }, (_, i) => `Sentence number ${i + 1} of a speech that runs on.`).join(' ');
    const scenes = Array.from({ length: 6 }, (_, n) =>
      [
        `INT. ROOM ${n + 1} - NIGHT`,
        '',
        `Mara paces the room number ${n + 1}, back and forth, while the rain keeps falling outside on the empty street below.`,
        '',
        'MARA (V.O.)',
        '(quietly)',
        n % 2 === 0 ? speech : 'Not tonight.',
        '',
        'BEN',
        'Then when?',
        '',
        'CUT TO:',
      ].join('\n'),
    );
    const script = `Title: The Long Night\nAuthor: Ann Lee\n\n${scenes.join('\n\n')}\n\n> THE END <\n`;
    const { bytes } = await renderScriptPdf(script, 'Night', diskFonts());
    const { pages } = await extractPdfPages(bytes);
    const printed = pages.flatMap((page) => page.runs.map((run) => run.text));
    expect(printed).toEqual(expect.arrayContaining(['(MORE)', "MARA (V.O.) (CONT'D)", '2.']));
    expect(pages.flatMap((page) => page.runs).every((run) => run.size === 12)).toBe(true);
    const { fountain, summary } = pdfPagesToFountain(pages);
    const original = groupScriptBlocks(parseFountainDocument(script).tokens);
    const back = groupScriptBlocks(parseFountainDocument(fountain).tokens);
    expect(elementSequence(back.blocks)).toEqual(elementSequence(original.blocks));
    expect(back.titlePage).toMatchObject({ title: 'The Long Night', authors: ['Ann Lee'] });
    expect(summary).toMatchObject({ titlePageDetected: true, unclassifiedLines: 0, warnings: [] });
  }, 30_000);

  it('keeps side-by-side speeches, forced headings and scripts in other alphabets', async () => {
    const speech = (name: string, text: string) => `${name}\n${text}`;
    const scenes = Array.from({ length: 5 }, (_, n) =>
      [
        n % 2 === 0 ? `.WNĘTRZE. POKÓJ ${n + 1} - DZIEŃ` : `INT. ROOM ${n + 1} - NIGHT`,
        '',
        speech('MARA', 'Is anyone there, in the dark of the old house?'),
        '',
        'BUZZ!',
        '',
        speech('ŁUKASZ', 'Nobody but the two of us and the rain.'),
        '',
        'GUY\n(quietly)\nOh.\n\nGIRL ^\nNice to meet you, at last.',
        '',
        speech('МАША', 'Привет.'),
        '',
        '.TITLE CARD:',
        '',
        'LATER...',
      ].join('\n'),
    );
    const script = `${scenes.join('\n\n')}\n`;
    const { bytes } = await renderScriptPdf(script, 'Night', diskFonts());
    const { fountain, summary } = pdfPagesToFountain((await extractPdfPages(bytes)).pages);
    const original = groupScriptBlocks(parseFountainDocument(script).tokens);
    const back = groupScriptBlocks(parseFountainDocument(fountain).tokens);
    expect(elementSequence(back.blocks)).toEqual(elementSequence(original.blocks));
    expect(summary.warnings).toEqual([]);
  }, 30_000);

  it('reads a cue too wide for one line, printed over two, back as one cue', async () => {
    const script = 'INT. HALL - NIGHT\n\nTHE VERY VERY VERY VERY VERY VERY LONG NAMED NEIGHBOUR\nEvening.\n\nMARA\nHi.\n';
    const { bytes } = await renderScriptPdf(script, 'Night', diskFonts());
    const { fountain } = pdfPagesToFountain((await extractPdfPages(bytes)).pages);
    const original = groupScriptBlocks(parseFountainDocument(script).tokens);
    const back = groupScriptBlocks(parseFountainDocument(fountain).tokens);
    expect(elementSequence(back.blocks)).toEqual(elementSequence(original.blocks));
  });

  describe('pages stored turned, empty or holding only a drawing', () => {
    const script = 'INT. HALL - NIGHT\n\nMara waits by the door.\n\nMARA\n(quietly)\nIs anyone there?\n\nBEN\nOnly me.\n\nCUT TO:\n\nEXT. YARD - DAY\n\nRain.\n';

    /**
     * The printed page drawn onto a sheet stored turned by `turns` quarter turns, its text drawn
     * turned back so a viewer honouring the sheet's own turn shows it upright; with `viewerOnly`
     * the text stays as printed and only the sheet's turn is set, as a viewer saving a turn does.
     */
    async function turnedCopy(printed: Uint8Array, turns: number, viewerOnly = false): Promise<Uint8Array> {
      const doc = await PDFDocument.create();
      const [page] = await doc.embedPdf(printed, [0]);
      const sideways = turns % 2 === 1;
      const sheet = doc.addPage(sideways && !viewerOnly ? [792, 612] : [612, 792]);
      sheet.setRotation(degrees(90 * turns));
      const at = [{ x: 0, y: 0 }, { x: 792, y: 0 }, { x: 612, y: 792 }, { x: 0, y: 612 }][viewerOnly ? 0 : turns];
      sheet.drawPage(page, { ...at, rotate: degrees(viewerOnly ? 0 : 90 * turns) });
      doc.addPage([612, 792]);
      doc.addPage([612, 792]).drawRectangle({ x: 100, y: 100, width: 300, height: 300 });
      return doc.save();
    }

    it.each([
      ['upright', 0, false],
      ['a quarter turn', 1, false],
      ['half a turn', 2, false],
      ['three quarter turns', 3, false],
      ['a turn set by a viewer, the text as printed', 1, true],
    ])('reads a page stored at %s as the page it shows', async (_name, turns, viewerOnly) => {
      const { bytes } = await renderScriptPdf(script, 'Night', diskFonts());
      const { fountain: expected } = pdfPagesToFountain((await extractPdfPages(bytes)).pages);
      const { fountain, summary } = pdfPagesToFountain((await extractPdfPages(await turnedCopy(bytes, turns, viewerOnly))).pages);
      expect(fountain).toBe(expected);
      expect(summary.warnings).toEqual(['2 pages had no selectable text and were skipped.']);
    });
  });

  describe('what a page holds besides its printed lines', () => {
    /** A printed scene, then `add` draws on its page. */
    async function page(add: (doc: PDFDocument, page: ReturnType<PDFDocument['addPage']>) => Promise<void> | void): Promise<Uint8Array> {
      const doc = await PDFDocument.create();
      const font = await doc.embedFont(StandardFonts.Courier);
      const sheet = doc.addPage([612, 792]);
      const rows: Array<[number, string]> = [[108, 'INT. HALL - NIGHT'], [0, ''], [108, 'Mara waits by the door.'], [0, ''], [266.4, 'MARA'], [180, 'Is anyone there?']];
      rows.forEach(([x, text], i) => text && sheet.drawText(text, { x, y: 708 - 12 * i, size: 12, font }));
      await add(doc, sheet);
      return doc.save();
    }
    const comment = (doc: PDFDocument, subtype: string, [x1, y1, x2, y2]: number[], text: string) =>
      doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: subtype, Rect: [x1, y1, x2, y2], QuadPoints: [x1, y2, x2, y2, x1, y1, x2, y1], Contents: PDFString.of(text) }));
    const scene = 'INT. HALL - NIGHT\n\nMara waits by the door.\n\nMARA\nIs anyone there?\n';

    it.each<[string, (doc: PDFDocument, sheet: ReturnType<PDFDocument['addPage']>) => Promise<void> | void, string, string[]]>([
      [
        'text filled into a form field, where the field stands',
        async (doc, sheet) => {
          const field = doc.getForm().createTextField('note');
          field.setText('Ben comes in, soaked.');
          field.addToPage(sheet, { x: 106, y: 600, width: 300, height: 20, font: await doc.embedFont(StandardFonts.Courier) });
        },
        `${scene}\nBen comes in, soaked.\n`,
        [],
      ],
      [
        'a watermark drawn slantwise: left out, and named',
        async (doc, sheet) =>
          void sheet.drawText('CONFIDENTIAL', { x: 150, y: 250, size: 60, rotate: degrees(45), color: rgb(0.8, 0.8, 0.8), font: await doc.embedFont(StandardFonts.Helvetica) }),
        scene,
        ['Text drawn slantwise across the page, as a watermark is (\u201CCONFIDENTIAL\u201D), was left out.'],
      ],
      [
        'comments left on the page: kept as notes after the lines they were left at',
        (doc, sheet) => {
          sheet.node.addAnnot(comment(doc, 'Highlight', [180, 645, 300, 660], 'Louder.'));
          sheet.node.addAnnot(comment(doc, 'Text', [560, 690, 580, 710], 'Too long, trim.'));
          sheet.node.addAnnot(comment(doc, 'Highlight', [108, 680, 300, 695], 'Which door? [[sic]]'));
          sheet.node.addAnnot(comment(doc, 'Link', [108, 600, 300, 620], ''));
        },
        'INT. HALL - NIGHT\n\n[[Too long, trim.]]\n\nMara waits by the door.\n\n[[Which door? [ [sic] ] ]]\n\nMARA\nIs anyone there?\n\n[[Louder.]]\n',
        ['3 comments left on the pages are kept as notes where they were left.'],
      ],
    ])('keeps %s', async (_, add, expected, warnings) => {
      const { fountain, summary } = pdfPagesToFountain((await extractPdfPages(await page(add))).pages);
      expect(fountain).toBe(expected);
      expect(summary.warnings.filter((warning) => warning !== NO_DIALOGUE_COLUMN_WARNING)).toEqual(warnings);
    });
  });

  describe('over several pages', () => {
    /** A title page, then a page per scene; `add` draws on each page after its text. */
    async function pages(add: (doc: PDFDocument, sheet: ReturnType<PDFDocument['addPage']>, index: number) => Promise<void> | void): Promise<Uint8Array> {
      const doc = await PDFDocument.create();
      const font = await doc.embedFont(StandardFonts.Courier);
      const sheets: Array<Array<[number, number, string]>> = [
        [[252, 500, 'NIGHT WATCH'], [288, 470, 'by'], [270, 446, 'Ann Lee']],
        [[108, 708, 'INT. HALL - NIGHT'], [108, 684, 'Mara waits by the door.'], [266.4, 660, 'MARA'], [180, 648, 'Is anyone there?']],
        [[108, 708, 'EXT. STREET - NIGHT'], [108, 684, 'Rain on the road.'], [266.4, 660, 'BEN'], [180, 648, 'Mara?']],
      ];
      for (const [index, rows] of sheets.entries()) {
        const sheet = doc.addPage([612, 792]);
        rows.forEach(([x, y, text]) => sheet.drawText(text, { x, y, size: 12, font }));
        await add(doc, sheet, index);
      }
      return doc.save();
    }
    const body = 'INT. HALL - NIGHT\n\nMara waits by the door.\n\nMARA\nIs anyone there?\n\nEXT. STREET - NIGHT\n\nRain on the road.\n\nBEN\nMara?\n';
    const comment = (doc: PDFDocument, [x1, y1, x2, y2]: number[], text: string) =>
      doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: 'Highlight', Rect: [x1, y1, x2, y2], QuadPoints: [x1, y2, x2, y2, x1, y1, x2, y1], Contents: PDFString.of(text) }));

    it.each<[string, (doc: PDFDocument, sheet: ReturnType<PDFDocument['addPage']>, index: number) => Promise<void> | void, string, string[]]>([
      [
        'a watermark laid flat, large at one place on the body pages: left out, and named',
        async (doc, sheet, index) => {
          if (index > 0) sheet.drawText('DRAFT', { x: 200, y: 380, size: 72, color: rgb(0.9, 0.9, 0.9), font: await doc.embedFont(StandardFonts.Helvetica) });
        },
        body,
        ['Text set large at the same place on every page, as a watermark is (\u201CDRAFT\u201D), was left out.'],
      ],
      [
        'a watermark of two lines, on the title page too',
        async (doc, sheet) => {
          const font = await doc.embedFont(StandardFonts.Helvetica);
          sheet.drawText('NOT FOR', { x: 180, y: 420, size: 48, font });
          sheet.drawText('DISTRIBUTION', { x: 120, y: 360, size: 48, font });
        },
        body,
        ['Text set large at the same place on every page, as a watermark is (\u201CNOT FOR DISTRIBUTION\u201D), was left out.'],
      ],
      [
        'a large line on one page only: a line of the script',
        async (doc, sheet, index) => {
          if (index === 2) sheet.drawText('THE END', { x: 256, y: 400, size: 24, font: await doc.embedFont(StandardFonts.Courier) });
        },
        `${body}\n> THE END <\n`,
        [],
      ],
      [
        'comments on the title page and the pages after it: each where it was left',
        (doc, sheet, index) => {
          if (index === 0) sheet.node.addAnnot(comment(doc, [240, 495, 380, 512], 'Better title?'));
          if (index === 2) sheet.node.addAnnot(comment(doc, [108, 680, 240, 695], 'Night rain.'));
        },
        body.replace('INT.', '[[Better title?]]\n\nINT.').replace('road.\n', 'road.\n\n[[Night rain.]]\n'),
        ['2 comments left on the pages are kept as notes where they were left.'],
      ],
    ])('keeps the script whole with %s', async (_, add, expected, warnings) => {
      const { fountain, summary } = pdfPagesToFountain((await extractPdfPages(await pages(add))).pages);
      expect(fountain.replace(/^[\s\S]*?\n\n/, '')).toBe(expected);
      expect(summary.warnings.filter((warning) => warning !== NO_DIALOGUE_COLUMN_WARNING)).toEqual(warnings);
    });

    it('puts a comment in the plain text where it was left', async () => {
      const bytes = await pages((doc, sheet, index) => {
        if (index === 1) sheet.node.addAnnot(comment(doc, [108, 680, 240, 695], 'Which door?'));
      });
      const text = pdfPagesToPlainText((await extractPdfPages(bytes)).pages) ?? '';
      expect(text).toContain('Mara waits by the door.\n\n[[Which door?]]\n\nMARA');
    });
  });

  it('leaves out text whose font names no letters for its glyphs, and says so', async () => {
    // A font with made-up glyph names and no map to letters: the reader gives control codes for its text.
    const objects = [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>',
      '',
      '<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>',
      '<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Type /Encoding /Differences [1 /g17 /g42 /g9] >> >>',
    ];
    const content = 'BT /F1 12 Tf 108 708 Td (INT. HALL - NIGHT) Tj 0 -24 Td (Mara waits.) Tj 0 -24 Td /F2 12 Tf (\\001\\002\\003) Tj ET';
    objects[3] = `<< /Length ${content.length} >>\nstream\n${content}\nendstream`;
    let file = '%PDF-1.4\n';
    const offsets = objects.map((body, i) => {
      const at = file.length;
      file += `${i + 1} 0 obj\n${body}\nendobj\n`;
      return at;
    });
    const xref = file.length;
    file += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('')}`;
    file += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
    const { fountain, summary } = pdfPagesToFountain((await extractPdfPages(Uint8Array.from(file, (c) => c.charCodeAt(0)))).pages);
    expect(fountain).toBe('INT. HALL - NIGHT\n\nMara waits.\n');
    expect(summary.warnings).toContain('1 piece of text is drawn with a font that does not say which letters it shows, so it was left out.');
  });

  it('reports a damaged file with the reader error', async () => {
    await expect(extractPdfPages(new TextEncoder().encode('%PDF-1.7 nothing else'))).rejects.toThrow();
  });
});
