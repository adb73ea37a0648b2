import '../pages/testing/nodeShims';
import { describe, expect, it } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import { renderScriptPdf } from '../pages/pdfExport';
import { diskFonts } from '../pages/testing/diskFonts';
import { parseFountainDocument } from '../parse';
import type { ScriptBlock, TitlePage } from '../blockTypes';
import { docxToFountain } from './docx_import';
import { parseEmphasis } from './emphasis';
import { fountainToFdx } from './fdxExport';
import { fdxToFountain } from './fdxImport';
import { extractPdfPages } from './pdf_extract.client';
import { pdfPagesToFountain } from './pdf_to_fountain';
import { docxFile, para } from './testing/docxFiles';
import { WORD_WAYS, wordScript } from './testing/wordScripts';

/** A long script with what real scripts hold: a title page over several lines, capitals in action, lyrics, long paragraphs. */
function longScript(): string {
  const scenes: string[] = [];
  for (let n = 1; n <= 12; n++) {
    scenes.push(
      [
        n % 3 === 0 ? `EXT/INT. SORORITY HOUSE ${n} - THE DOORWAY` : `INT. HALL ${n} - NIGHT`,
        '',
        `Mara waits by door number ${n}, listening to the rain on the glass.`,
        '',
        'He looks up.',
        'BANG!',
        'The window shatters.',
        '',
        'MARA',
        `Who is there, at door ${n}?`,
        '',
        'BEN (O.S.)',
        '~Happy birthday to you',
        '~Happy birthday dear Mara',
        '',
        'MARA',
        '(quietly)',
        'Not again.',
        '',
        n % 4 === 1
          ? Array.from(
              { length: 60 },
              (_, i) => `she walks past room ${n}${i} and its door and its lamp and its chair`,
            ).join(', ') + ' until the corridor ends.'
          : `Ben steps in from the dark with scene ${n} written on his sleeve and x[${n}]]> on his cuff.`,
        '',
        'CUT TO:',
      ].join('\n'),
    );
  }
  return (
    'Title:\n    THE LONG NIGHT\nCredit: Written by\nAuthor: Ann Lee\nDraft date: 1 May 2025\nContact:\n    Ann Lee\n    ann@example.com\n\n' +
    `${scenes.join('\n\n')}\n\n> THE END <\n`
  );
}

const words = (text: string | null | undefined) =>
  (text ?? '')
    .replace(/[*_~]/g, '')
    .split(/\s+/)
    .filter((word) => word !== '');

/** What a reader sees: each element's kind and its words; a lyric is a line of its speech. */
function reading(blocks: readonly ScriptBlock[]): string[] {
  const out: string[] = [];
  for (const block of blocks) {
    if (block.kind === 'element') {
      if (block.token.type === 'page_break' || block.token.type === 'spaces') continue;
      out.push(`${block.token.type}: ${words(block.token.text).join(' ')}`);
    } else if (block.kind === 'dialogue') {
      const { unit } = block;
      out.push(`speech ${unit.characterName}: ${unit.parts.map((part) => words(part.text).join(' ')).join(' | ')}`);
    }
  }
  return out;
}

function titleWords(page: TitlePage | null): string[] {
  if (!page) return [];
  return [page.title, page.credit, ...page.authors, page.draftDate, page.contact].flatMap(words);
}

/** A Word document written the way a writer lays a script out in Word: a paragraph style per element. */
function wordDocument(fountain: string): Uint8Array {
  const { titlePage, blocks } = groupScriptBlocks(parseFountainDocument(fountain).tokens);
  const center = '<w:jc w:val="center"/>';
  const styled = (style: string) => `<w:pStyle w:val="${style}"/>`;
  const body: string[] = [];
  if (titlePage) {
    for (const line of [titlePage.title, titlePage.credit, ...titlePage.authors]) if (line) body.push(para(line, center), '<w:p/>');
    for (let i = 0; i < 14; i++) body.push('<w:p/>');
    for (const line of [titlePage.draftDate, titlePage.contact]) if (line) body.push(para(line));
    body.push('<w:p><w:r><w:br w:type="page"/></w:r></w:p>');
  }
  for (const block of blocks) {
    if (block.kind === 'dialogue') {
      const { unit } = block;
      body.push(para(unit.extension ? `${unit.characterName} ${unit.extension}` : unit.characterName, styled('Character')));
      for (const part of unit.parts) {
        const text = (part.text ?? '').replace(/^~/gm, '');
        body.push(para(text, styled(part.type === 'parenthetical' ? 'Parenthetical' : 'Dialogue')));
      }
    } else if (block.kind === 'element') {
      const { type, text = '' } = block.token;
      if (type === 'scene_heading') body.push(para(text, styled('Scene Heading')));
      else if (type === 'transition') body.push(para(text, styled('Transition')));
      else if (type === 'centered') body.push(para(text, center));
      else if (type === 'action') body.push(para(text, styled('Action')));
    }
  }
  return docxFile(body.join(''));
}

describe('a long script exported and imported again', () => {
  const script = longScript();
  const original = groupScriptBlocks(parseFountainDocument(script).tokens);

  it('holds what the round trips need', () => {
    const kinds = reading(original.blocks);
    expect(original.titlePage).toMatchObject({ title: 'THE LONG NIGHT', contact: 'Ann Lee\nann@example.com' });
    expect(kinds).toContain('action: He looks up. BANG! The window shatters.');
    expect(kinds).toContain('scene_heading: EXT/INT. SORORITY HOUSE 3 - THE DOORWAY');
    expect(kinds).toContain('speech BEN: Happy birthday to you Happy birthday dear Mara');
  });

  it.each([
    [
      'PDF',
      async () => {
        const { bytes } = await renderScriptPdf(script, 'Night', diskFonts());
        return pdfPagesToFountain((await extractPdfPages(bytes)).pages).fountain;
      },
    ],
    ['Final Draft', () => fdxToFountain(fountainToFdx(script).xml)],
    ['Word', async () => docxToFountain(wordDocument(script)).fountain],
    ...WORD_WAYS.map((way): [string, () => Promise<string>] => [
      `Word drafted as ${way.name}`,
      async () => docxToFountain(await wordScript(script, way)).fountain,
    ]),
  ])('through %s keeps every element and every word', async (_, roundTrip) => {
    const back = await roundTrip();
    const parsed = parseFountainDocument(back);
    expect(parsed.error).toBeNull();
    const blocks = groupScriptBlocks(parsed.tokens);
    expect(reading(blocks.blocks)).toEqual(reading(original.blocks));
    expect(titleWords(blocks.titlePage)).toEqual(titleWords(original.titlePage));
  }, 30_000);
});

describe('emphasis through a Final Draft round trip', () => {
  const actionOf = (fountain: string) =>
    parseFountainDocument(fountain).tokens.find((token) => token.type === 'action')?.text ?? '';

  it.each([
    ['italic inside bold', '**bold *both* bold** end.'],
    ['bold inside underline', '_under **ub** under_ end.'],
    ['bold inside italic, and all three at once', '*it **bi** it* and _***all***_ and ***both***.'],
    ['a style opened inside another and outliving it', '**bold _bu** under_ plain.'],
    ['a style across a line break', 'A line *italic across\ntwo lines* here.'],
    ['marks and brackets as text next to styles', '**5 \\* 3** and snake\\_case *a\\_b*.'],
  ])('keeps %s', async (_, line) => {
    const script = `INT. HALL - DAY\n\n${line}`;
    const back = await fdxToFountain(fountainToFdx(script).xml);
    expect(parseEmphasis(actionOf(back))).toEqual(parseEmphasis(actionOf(script)));
  });
});
