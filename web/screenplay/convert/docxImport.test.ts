import { strToU8, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import { parseFountainDocument } from '../parse';
import { stripMarkup } from '../pages/textLayout';
import {
  docxParagraphsToFountain,
  docxToFountain,
  DocxImportError,
  parseDocumentXml,
  parseStyles,
  readDocumentXml,
  styleKind,
  type DocxParagraph,
} from './docx_import';
import { assignPositions, layoutDocxPages, normalizeParagraph } from './docxLayout';
import { embeddedChunks } from './docxEmbedded';
import { NO_NOTES } from './docxNotes';
import { claimSize, docxFile, documentXml, para, streamedZip } from './testing/docxFiles';

function failureOf(run: () => unknown): unknown {
  try {
    run();
  } catch (error) {
    return error;
  }
  return null;
}

const texts = (paragraphs: readonly DocxParagraph[]) => paragraphs.map((paragraph) => paragraph.text);

describe('readDocumentXml', () => {
  const body = para('INT. HALL - NIGHT') + para('x'.repeat(5000));

  it.each<[string, Uint8Array, string]>([
    ['not a ZIP archive', strToU8('Just some text, not an archive at all.'), 'not_a_docx'],
    ['a ZIP without the document part', zipSync({ 'word/styles.xml': strToU8('<w:styles/>') }), 'not_a_docx'],
  ])('refuses %s', (_name, bytes, code) => {
    expect(failureOf(() => readDocumentXml(bytes))).toMatchObject({ name: 'DocxImportError', code });
  });

  it('refuses a part over the limit, by its claimed size or by what it really inflates to', () => {
    const honest = docxFile(body);
    expect(failureOf(() => readDocumentXml(honest, { maxXmlBytes: 1000 }))).toMatchObject({ code: 'document_too_large' });
    const lying = claimSize(zipSync({ 'word/document.xml': strToU8(documentXml(body)) }), 100);
    expect(readDocumentXml(lying).length).toBe(documentXml(body).length);
    expect(failureOf(() => readDocumentXml(lying, { maxXmlBytes: 1000 }))).toMatchObject({ code: 'document_too_large' });
  });

  it('reads compressed, stored and streamed parts alike', () => {
    expect(readDocumentXml(docxFile(body))).toBe(documentXml(body));
    expect(readDocumentXml(docxFile(body, { level: 0 }))).toBe(documentXml(body));
    const streamed = streamedZip({ '[Content_Types].xml': '<Types/>', 'word/document.xml': documentXml(body), 'word/styles.xml': '<w:styles/>' });
    expect(streamed[6] & 8).toBe(8);
    expect(readDocumentXml(streamed)).toBe(documentXml(body));
  });
});

describe('where a Word file keeps its parts', () => {
  // Its name typed in lower case: only the capitals its style sets make it a cue.
  const body = para('INT. HALL - NIGHT') + para('anna', '<w:pStyle w:val="Speaker"/>') + para('We go now.<w:r><w:footnoteReference w:id="1"/></w:r>');
  const styles = '<w:styles><w:style w:type="paragraph" w:styleId="Speaker"><w:pPr><w:ind w:left="3168"/></w:pPr><w:rPr><w:caps/></w:rPr></w:style></w:styles>';
  const footnotes = '<w:footnotes><w:footnote w:id="1"><w:p><w:r><w:t>Said softly.</w:t></w:r></w:p></w:footnote></w:footnotes>';
  const relationship = (type: string, target: string, id = 'rId1') => `<Relationship Id="${id}" Type="${type}" Target="${target}"/>`;
  const list = (...items: string[]) => strToU8(`<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${items.join('')}</Relationships>`);
  const transitional = (kind: string) => `http://schemas.openxmlformats.org/officeDocument/2006/relationships/${kind}`;
  const strict = (kind: string) => `http://purl.oclc.org/ooxml/officeDocument/relationships/${kind}`;
  const expected = 'INT. HALL - NIGHT\n\nANNA\nWe go now.\n\n[[Said softly.]]';

  it.each<[string, Record<string, Uint8Array>]>([
    [
      'saved by Word on the web: the document, its styles and notes under other names',
      {
        '_rels/.rels': list(relationship(transitional('officeDocument'), 'word/document2.xml')),
        'word/document2.xml': strToU8(documentXml(body)),
        'word/_rels/document2.xml.rels': list(relationship(transitional('styles'), 'styles2.xml'), relationship(transitional('footnotes'), '/word/notes/foot.xml', 'rId2')),
        'word/styles2.xml': strToU8(styles),
        'word/notes/foot.xml': strToU8(footnotes),
      },
    ],
    [
      'in the strict namespaces, the document in a folder of its own name',
      {
        '_rels/.rels': list(relationship(strict('officeDocument'), '/script/main.xml')),
        'script/main.xml': strToU8(documentXml(body)),
        'script/_rels/main.xml.rels': list(relationship(strict('styles'), 'look.xml'), relationship(strict('footnotes'), 'foot.xml', 'rId2')),
        'script/look.xml': strToU8(styles),
        'script/foot.xml': strToU8(footnotes),
      },
    ],
    [
      'with package relationships naming a part it lacks, the parts under their usual names',
      {
        '_rels/.rels': list(relationship(transitional('officeDocument'), 'word/missing.xml')),
        'word/document.xml': strToU8(documentXml(body)),
        'word/styles.xml': strToU8(styles),
        'word/footnotes.xml': strToU8(footnotes),
      },
    ],
  ])('reads a file %s', (_, files) => {
    expect(docxToFountain(zipSync({ '[Content_Types].xml': strToU8('<Types/>'), ...files })).fountain.trim()).toBe(expected);
  });
});

describe('parseDocumentXml', () => {
  const symbol = (font: string, code: string) => `<w:r><w:sym w:font="${font}" w:char="${code}"/></w:r>`;
  it.each([
    ['a Greek letter of the symbol font, moved into the private range', symbol('Symbol', 'F061'), 'α'],
    ['a sign of the symbol font, stored as the font’s own code', symbol('Symbol', 'B0'), '°'],
    ['a digit of the symbol font', symbol('Symbol', 'F031'), '1'],
    ['an arrow and a tick of the dingbat font', symbol('Wingdings', 'F0E0') + symbol('Wingdings', 'F0FC'), '→✓'],
    ['a mark the table lacks, kept as stored', symbol('Wingdings 3', 'F07D'), '\uF07D'],
    ['a character of an ordinary font', symbol('Arial', '2014'), '—'],
    ['a code that is no character', symbol('Symbol', 'zz') + symbol('Symbol', 'D800'), ''],
  ])('brings in the character a reader sees for %s', (_, runs, shown) => {
    expect(parseDocumentXml(documentXml(`<w:p><w:r><w:t>Go </w:t></w:r>${runs}<w:r><w:t xml:space="preserve"> now</w:t></w:r></w:p>`))[0].text).toBe(`Go ${shown} now`);
  });

  it('brings in a reading guide set over a word after the word, in brackets', () => {
    const guided = (word: string, guide: string) =>
      `<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="distributeSpace"/></w:rubyPr><w:rt><w:r><w:t>${guide}</w:t></w:r></w:rt>` +
      `<w:rubyBase><w:r><w:t>${word}</w:t></w:r></w:rubyBase></w:ruby></w:r>`;
    const xml = documentXml(`<w:p><w:r><w:t>ジョンは</w:t></w:r>${guided('病院', 'びょういん')}<w:r><w:t>へ。</w:t></w:r>${guided('今', '')}</w:p>`);
    expect(parseDocumentXml(xml)[0].text).toBe('ジョンは病院（びょういん）へ。今');
  });

  describe('a paragraph whose end was deleted as a tracked change', () => {
    const endDeleted = (runs: string, props = '') =>
      `<w:p><w:pPr>${props}<w:rPr><w:del w:id="9" w:author="Ann" w:date="2025-01-01T00:00:00Z"/></w:rPr></w:pPr>${runs}</w:p>`;
    const run = (text: string, props = '') => `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
    const deleted = (text: string) => `<w:del w:id="8" w:author="Ann"><w:r><w:delText>${text}</w:delText></w:r></w:del>`;
    it.each<[string, string, Array<Partial<DocxParagraph>>]>([
      [
        'runs on into the next, set as that one, its emphasis kept in place',
        endDeleted(run('Anna opens '), '<w:jc w:val="center"/>') + `<w:p><w:pPr><w:ind w:left="720"/></w:pPr>${run('the ')}${run('door', '<w:b/>')}${run('.')}</w:p>`,
        [{ text: 'Anna opens the door.', align: null, indentLeft: 36, emphasis: [{ from: 15, to: 19, marks: 1 }] }],
      ],
      [
        'three paragraphs read as one, and the text deleted with an end gone',
        endDeleted(run('One, ')) + endDeleted(run('two') + deleted(' and a half')) + para(', three.') + para('Four.'),
        [{ text: 'One, two, three.' }, { text: 'Four.' }],
      ],
      ['a paragraph deleted whole, end and all', para('Rain.') + endDeleted(deleted('Cut line.')) + para('Hail.'), [{ text: 'Rain.' }, { text: 'Hail.' }]],
      [
        'a note reference and a page break carried into the paragraph it runs on into',
        endDeleted(run('Go') + '<w:r><w:br w:type="page"/></w:r>' + run('on') + '<w:r><w:footnoteReference w:id="2"/></w:r>') + para(' now.'),
        [{ text: 'Go', pageBreakAfter: true }, { text: 'on now.', notes: '\uE0002\uE001' }],
      ],
      ['the last paragraph, with none to run on into, as it was', para('Rain.') + endDeleted(run('The end.'), '<w:jc w:val="center"/>'), [{ text: 'Rain.' }, { text: 'The end.', align: 'center' }]],
    ])('%s', (_, body, expected) => {
      const paragraphs = parseDocumentXml(documentXml(body));
      expect(paragraphs).toHaveLength(expected.length);
      expected.forEach((shape, i) => expect(paragraphs[i]).toMatchObject(shape));
    });

    it('leaves an action line split by a deleted end one line of the script', () => {
      const body = [para('INT. HALL - NIGHT'), '<w:p/>', endDeleted(run('Anna opens')), para(' the door.'), '<w:p/>', para('ANNA'), endDeleted(run('It is')), para(' cold.')];
      expect(readingOf(docxToFountain(docxFile(body.join(''))).fountain)).toEqual(['scene_heading: INT. HALL - NIGHT', 'action: Anna opens the door.', 'ANNA: It is cold.']);
    });
  });

  it('reads alignment, indents, style, breaks, tabs, capitals and entities', () => {
    const xml = documentXml(
      '<w:p><w:pPr><w:pStyle w:val="Character"/><w:jc w:val="end"/><w:ind w:start="2880" w:hanging="360"/>' +
        '<w:pageBreakBefore/><w:rPr><w:caps/></w:rPr></w:pPr>' +
        '<w:r><w:rPr><w:caps/></w:rPr><w:t>mara</w:t></w:r><w:r><w:rPr><w:caps w:val="0"/></w:rPr><w:t> &amp; ben</w:t></w:r>' +
        '<w:r><w:tab/><w:t>&#x41;&#66;&lt;&quot;&apos;&gt;&amp;lt;</w:t><w:cr/><w:t>b</w:t></w:r></w:p>' +
        '<w:p/>' +
        '<w:p><w:pPr><w:pageBreakBefore w:val="off"/><w:ind w:left="720" w:firstLine="360"/></w:pPr>' +
        '<w:r><w:t>one</w:t><w:br w:type="page"/><w:t>two</w:t></w:r></w:p>',
    );
    expect(parseDocumentXml(xml)).toEqual<DocxParagraph[]>([
      {
        text: "MARA & ben\tAB<\"'>&lt;\nb",
        align: 'right',
        indentLeft: 144,
        firstLine: -18,
        styleId: 'Character',
        pageBreakBefore: true,
        pageBreakAfter: false,
      },
      { text: '', align: null, indentLeft: 0, firstLine: 0, styleId: null, pageBreakBefore: false, pageBreakAfter: false },
      { text: 'one', align: null, indentLeft: 36, firstLine: 18, styleId: null, pageBreakBefore: false, pageBreakAfter: true },
      { text: 'two', align: null, indentLeft: 36, firstLine: 18, styleId: null, pageBreakBefore: false, pageBreakAfter: false },
    ]);
  });

  // Marks Word draws as characters: a positional tab joined the words either side of it.
  it.each([
    ['a non-breaking hyphen inside its word', '<w:t>T</w:t><w:noBreakHyphen/><w:t>shirt</w:t>', 'T-shirt'],
    ['a word with soft hyphens, as it reads unbroken', '<w:t>co\u00ADop</w:t><w:softHyphen/><w:t>er&#xAD;ate</w:t>', 'cooperate'],
    ['a positional tab between its words', '<w:t>Left</w:t><w:ptab w:relativeTo="margin" w:alignment="right" w:leader="none"/><w:t>Right</w:t>', 'Left\tRight'],
  ])('keeps %s', (_, run, text) => {
    expect(texts(parseDocumentXml(documentXml(`<w:p><w:r>${run}</w:r></w:p>`)))).toEqual([text]);
  });

  const field = (instruction: string, result: string) =>
    `<w:r><w:fldChar w:fldCharType="begin"/></w:r>${instruction}<w:r><w:fldChar w:fldCharType="separate"/></w:r>${result}<w:r><w:fldChar w:fldCharType="end"/></w:r>`;
  const code = (text: string) => `<w:r><w:instrText xml:space="preserve">${text}</w:instrText></w:r>`;
  const shown = (text: string) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
  it.each([
    ['a field’s result, not its instruction', shown('See ') + field(code(' REF scene '), shown('the cellar')) + shown('.'), ['See the cellar.']],
    [
      'only the result of a field whose instruction holds another field',
      shown('Say ') + field(code(' IF ') + field(code(' MERGEFIELD name '), shown('INNER')) + code(' = "" "a" "b" '), shown('hello')) + shown('.'),
      ['Say hello.'],
    ],
    [
      'the next paragraph whole after fields whose instructions never end',
      shown('Go ') + '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>' + code(' PAGE '),
      ['Go ', 'Next.'],
    ],
    ['an equation’s text in its line', shown('Speed ') + '<m:oMath><m:r><m:t>v=2</m:t></m:r></m:oMath>' + shown(' now.'), ['Speed v=2 now.']],
  ])('reads %s', (_, runs, expected) => {
    const body = `<w:p>${runs}</w:p>` + (expected.length > 1 ? para('Next.') : '');
    expect(texts(parseDocumentXml(documentXml(body)))).toEqual(expected);
  });

  // What Word shows in place of a field or shape that keeps no text of its own in the runs.
  const dropDown = (entries: string[], props: string) =>
    '<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Mood"/><w:enabled/><w:ddList>' +
    props +
    entries.map((entry) => `<w:listEntry w:val="${entry}"/>`).join('') +
    '</w:ddList></w:ffData></w:fldChar></w:r>' +
    code(' FORMDROPDOWN ') +
    '<w:r><w:fldChar w:fldCharType="end"/></w:r>';
  const wordArt = (words: string) =>
    `<w:r><w:pict><v:shapetype id="_x0000_t136"/><v:shape type="#_x0000_t136" style="width:300pt;height:60pt"><v:textpath style="font-family:&quot;Arial Black&quot;" string="${words}"/></v:shape></w:pict></w:r>`;
  const pageNumber = '<w:r><w:pgNum/></w:r>';
  it.each<[string, string, string[]]>([
    ['a drop-down’s chosen entry', `<w:p>${shown('Mara is ')}${dropDown(['calm', 'angry', 'gone'], '<w:result w:val="1"/>')}${shown('.')}</w:p>`, ['Mara is angry.']],
    ['a drop-down never chosen in: its first entry, or the one set to show', `<w:p>${dropDown(['calm', 'angry'], '')}${shown(' / ')}${dropDown(['calm', 'angry'], '<w:default w:val="1"/>')}</w:p>`, ['calm / angry']],
    ['old-style word art, as a line of its own after its paragraph', `<w:p>${shown('A sign:')}${wordArt('KEEP OUT')}</w:p>${para('Next.')}`, ['A sign:', 'KEEP OUT', 'Next.']],
    [
      'a page number, counted by the pages the writer last saw',
      `<w:p>${shown('Page ')}${pageNumber}</w:p><w:p><w:r><w:lastRenderedPageBreak/><w:t xml:space="preserve">Page </w:t></w:r>${pageNumber}</w:p>` +
        `<w:p><w:r><w:br w:type="page"/></w:r>${shown('Page ')}${pageNumber}</w:p>`,
      ['Page 1', 'Page 2', '', 'Page 2'],
    ],
    [
      'a page number, counted by the breaks typed where the file marks none shown',
      `<w:p>${shown('Page ')}${pageNumber}</w:p><w:p><w:pPr><w:pageBreakBefore/></w:pPr>${shown('Page ')}<w:fldSimple w:instr=" PAGE "/></w:p>` +
        `<w:p><w:r><w:br w:type="page"/></w:r>${shown('Page ')}${pageNumber}</w:p>`,
      ['Page 1', 'Page 2', '', 'Page 3'],
    ],
    [
      // Programs work a page number out afresh whenever they show it: a file may keep no result for it.
      'a page-number field kept without its result, with an empty result or none at all',
      `<w:p>${shown('Page ')}${field(code(' PAGE '), '')}</w:p><w:p><w:pPr><w:pageBreakBefore/></w:pPr>${shown('Page ')}` +
        `<w:r><w:fldChar w:fldCharType="begin"/></w:r>${code(' PAGE ')}${code('\\* Arabic ')}<w:r><w:fldChar w:fldCharType="end"/></w:r>${shown('.')}</w:p>` +
        `<w:p>${shown('Seen: ')}${field(code(' PAGE '), shown('9'))}</w:p>`,
      ['Page 1', 'Page 2.', 'Seen: 9'],
    ],
    [
      'nothing for a field kept without its result that shows nothing, or one inside another field',
      `<w:p>${shown('Mara')}${field(code(' XE "Mara" '), '')}${shown(' waits ')}${field(code(' IF ') + field(code(' PAGE '), '') + code(' = 1 "first" "later" '), shown('first'))}${shown('.')}</w:p>`,
      ['Mara waits first.'],
    ],
  ])('shows %s', (_, body, expected) => {
    expect(texts(parseDocumentXml(documentXml(body)))).toEqual(expected);
  });

  describe('a text box', () => {
    const box = (placing: 'inline' | 'anchor', ...lines: string[]) =>
      `<w:r><w:drawing><wp:${placing}><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>` +
      lines.map((line) => `<w:p><w:r><w:t>${line}</w:t></w:r></w:p>`).join('') +
      `</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:${placing}></w:drawing></w:r>`;
    const run = (text: string) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
    it.each<[string, string, string[]]>([
      ['set in the line stands where it is, between the words either side', run('Before the box, ') + box('inline', 'Boxed one', 'Boxed two') + run('after it.'), ['Before the box, ', 'Boxed one', 'Boxed two', 'after it.']],
      ['set in the line at its end leaves no empty paragraph after it', run('A sign: ') + box('inline', 'KEEP OUT'), ['A sign: ', 'KEEP OUT']],
      ['set in the line at its start comes before the words', box('inline', 'KEEP OUT') + run(' says the sign.'), ['KEEP OUT', ' says the sign.']],
      ['floating over the page comes after its paragraph', run('Before the box, ') + box('anchor', 'Boxed') + run('after it.'), ['Before the box, after it.', 'Boxed']],
      ['set in the line holding a picture only leaves its paragraph whole', run('Look ') + '<w:r><w:drawing><wp:inline><a:graphic/></wp:inline></w:drawing></w:r>' + run('here.'), ['Look here.']],
    ])('%s', (_, runs, expected) => {
      const paragraphs = parseDocumentXml(documentXml(`<w:p><w:pPr><w:pageBreakBefore/></w:pPr>${runs}</w:p>`));
      expect(texts(paragraphs)).toEqual(expected);
      expect(paragraphs.map((paragraph) => paragraph.pageBreakBefore)).toEqual(expected.map((_, i) => i === 0));
    });
  });

  it('keeps text-box paragraphs whole and once, and leaves out deleted text, field codes and fallbacks', () => {
    const box = (inner: string) =>
      '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wps:txbx><w:txbxContent>' +
      inner +
      '</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>' +
      inner +
      '</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>';
    const xml = documentXml(
      '<w:p><w:r><w:t>Before the box, </w:t></w:r>' +
        box('<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t>Boxed one</w:t></w:r></w:p><w:p><w:r><w:t>Boxed two</w:t></w:r></w:p>') +
        '<w:r><w:t>after it.</w:t></w:r>' +
        '<w:del><w:r><w:delText>gone</w:delText><w:tab/></w:r></w:del>' +
        '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:t>7</w:t></w:r>' +
        '<w:r><w:t><![CDATA[ & more]]></w:t></w:r></w:p>' +
        '<w:p><w:pPr><w:pPrChange><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange></w:pPr><w:r><w:t>Last</w:t></w:r></w:p>',
    );
    const paragraphs = parseDocumentXml(xml);
    expect(texts(paragraphs)).toEqual(['Before the box, after it.7 & more', 'Boxed one', 'Boxed two', 'Last']);
    expect(paragraphs.map((paragraph) => paragraph.align)).toEqual([null, 'center', null, null]);
  });
});

describe('Word layout', () => {
  const paragraph = (text: string, extra: Partial<DocxParagraph> = {}): DocxParagraph => ({
    text,
    align: null,
    indentLeft: 0,
    firstLine: 0,
    styleId: null,
    pageBreakBefore: false,
    pageBreakAfter: false,
    ...extra,
  });

  it.each([
    ['Scene Heading', 'scene_heading'],
    ['SlugLine', 'scene_heading'],
    ['Wryly', 'parenthetical'],
    ['CharacterName', 'character'],
    ['Dialogue', 'dialogue'],
    ['Transition', 'transition'],
    ['Action2', 'action'],
    ['ActionLine', null],
    ['Centered', 'centered'],
    ['Normal', null],
  ])('styleKind(%s) is %s', (id, kind) => {
    expect(styleKind(id)).toBe(kind);
  });

  it('places a styled paragraph in its column whatever its indent', () => {
    const normalized = [
      paragraph('INT. HALL', { styleId: 'Scene Heading', indentLeft: 200 }),
      paragraph('MARA', { styleId: 'Character', indentLeft: 0 }),
      paragraph('(quietly)', { styleId: 'Parenthetical', indentLeft: 300 }),
      paragraph('Hello.', { styleId: 'Dialogue', indentLeft: 0 }),
    ].map(normalizeParagraph);
    expect(assignPositions(normalized)).toEqual([
      { kind: 'left', x: 108 },
      { kind: 'left', x: 266.4, cue: true },
      { kind: 'left', x: 223.2 },
      { kind: 'left', x: 180 },
    ]);
  });

  it('splits a paragraph at a page break onto two pages', () => {
    const paragraphs = parseDocumentXml(documentXml('<w:p><w:r><w:t>one</w:t><w:br w:type="page"/><w:t>two</w:t></w:r></w:p>'));
    const normalized = paragraphs.map(normalizeParagraph);
    const pages = layoutDocxPages(normalized, assignPositions(normalized));
    expect(pages.map((page) => page.runs.map((run) => [run.text, run.x, run.y]))).toEqual([[['one', 108, 720]], [['two', 108, 720]]]);
  });

  it('moves a cue to the next page when it and two more lines would not fit', () => {
    const layout = (lines: number) => {
      const normalized = [...Array.from({ length: lines }, () => paragraph('Line.')), paragraph('MARA'), paragraph('Hello.')].map(
        normalizeParagraph,
      );
      return layoutDocxPages(normalized, assignPositions(normalized));
    };
    // After 16 lines the cue lands at 144, its speech a paragraph gap below; after 17 it would land at 108,
    // and its speech's second line would not fit.
    expect(layout(16).map((page) => page.runs.length)).toEqual([18]);
    const pages = layout(17);
    expect(pages.map((page) => page.runs.length)).toEqual([17, 2]);
    expect(pages[1].runs[0]).toMatchObject({ text: 'MARA', x: 266.4, y: 720 });
  });

  // What comes before the cue puts it at every baseline near the page foot.
  it.each([
    ['one paragraph of 49 lines', ['Line.\n'.repeat(48) + 'Line.']],
    ['one paragraph of 50 lines', ['Line.\n'.repeat(49) + 'Line.']],
    ['one paragraph of 51 lines', ['Line.\n'.repeat(50) + 'Line.']],
    ['a paragraph of 47 lines and one of 1', ['Line.\n'.repeat(46) + 'Line.', 'Line.']],
    ['a paragraph of 48 lines and one of 1', ['Line.\n'.repeat(47) + 'Line.', 'Line.']],
  ])('keeps a cue on the page of its speech after %s', (_, before) => {
    const normalized = [...before.map((text) => paragraph(text)), paragraph('MARA'), paragraph('Hello.')].map(normalizeParagraph);
    const pages = layoutDocxPages(normalized, assignPositions(normalized));
    const pageOf = (text: string) => pages.findIndex((page) => page.runs.some((run) => run.text === text));
    expect(pageOf('MARA')).toBe(pageOf('Hello.'));
  });
});

describe('docxToFountain', () => {
  it('reads an unstyled script: headings, action, and capitalised names before sentences as speeches', () => {
    const body = [
      para('INT. KITCHEN - NIGHT'),
      para('Mara stands at the sink.'),
      para('MARA'),
      para('Where were you?'),
      para('BEN (V.O.)'),
      para('(tired)'),
      para('Out.'),
      para('CUT TO:', '<w:jc w:val="right"/>'),
      para('EXT. STREET - DAY'),
      para('Ben walks.'),
    ].join('');
    const result = docxToFountain(docxFile(body));
    expect(result.mode).toBe('layout');
    expect(result.fountain).toBe(
      'INT. KITCHEN - NIGHT\n\nMara stands at the sink.\n\nMARA\nWhere were you?\n\nBEN (V.O.)\n(tired)\nOut.\n\nCUT TO:\n\n' +
        'EXT. STREET - DAY\n\nBen walks.\n',
    );
    expect(result.summary?.elements).toMatchObject({ scene_heading: 2, character: 2, dialogue: 2, parenthetical: 1, transition: 1 });
  });

  it('reads a right-aligned paragraph without capitals as a transition in a script without case', () => {
    const body = [
      para('INT. HALL - NIGHT'),
      para('マラが待つ。'),
      para('マラ', '<w:pStyle w:val="Character"/>'),
      para('こんにちは。', '<w:pStyle w:val="Dialogue"/>'),
      para('暗転', '<w:jc w:val="right"/>'),
      para('EXT. YARD - DAY'),
      para('静かだ。'),
    ].join('');
    expect(docxToFountain(docxFile(body)).fountain).toBe('INT. HALL - NIGHT\n\nマラが待つ。\n\n@マラ\nこんにちは。\n\n> 暗転\n\nEXT. YARD - DAY\n\n静かだ。\n');
  });

  it('imports a paragraph styled as a heading as a heading, forced where its words do not say so', () => {
    const body = [
      para('THE CELLAR', '<w:pStyle w:val="SceneHeading"/>'),
      para('MARA', '<w:pStyle w:val="Character"/>'),
      para('Down here.', '<w:pStyle w:val="Dialogue"/>'),
    ].join('');
    expect(docxToFountain(docxFile(body)).fountain).toBe('.THE CELLAR\n\nMARA\nDown here.\n');
  });

  const styled = (text: string, style: string) => para(text, `<w:pStyle w:val="${style}"/>`);
  const long = 'INT. THE OLD HOUSE AT THE END OF THE LONG ROAD BEHIND THE CHURCH - UPSTAIRS BEDROOM - NIGHT';
  it.each<[string, string[], string[]]>([
    [
      'headings in other languages and a title card',
      [
        styled('WNĘTRZE. KOŚCIÓŁ - DZIEŃ', 'SceneHeading'),
        styled('Cisza.', 'Action'),
        styled('ИНТ. КВАРТИРА – ДЕНЬ', 'SceneHeading'),
        styled('TITLE CARD:', 'SceneHeading'),
      ],
      ['scene_heading: WNĘTRZE. KOŚCIÓŁ - DZIEŃ', 'action: Cisza.', 'scene_heading: ИНТ. КВАРТИРА – ДЕНЬ', 'scene_heading: TITLE CARD:'],
    ],
    [
      'action that reads like a heading, a cue and a transition',
      [styled('INT. HALL - DAY', 'SceneHeading'), styled('INT. ACTION', 'Action'), styled('MARA', 'Action'), styled('Ben runs.', 'Action'), styled('FADE OUT.', 'Action')],
      ['scene_heading: INT. HALL - DAY', 'action: INT. ACTION', 'action: MARA', 'action: Ben runs.', 'action: FADE OUT.'],
    ],
    [
      'a heading too long for one line',
      [styled(long, 'SceneHeading'), styled('Dark.', 'Action')],
      [`scene_heading: ${long}`, 'action: Dark.'],
    ],
    [
      'a cue too long for one line, and a cue without capitals',
      [
        styled('INT. HALL - DAY', 'SceneHeading'),
        styled('THE VERY VERY VERY VERY VERY VERY VERY VERY LONG NAME', 'Character'),
        styled('Hello.', 'Dialogue'),
        styled('ゆき', 'Character'),
        styled('はい。', 'Dialogue'),
      ],
      ['scene_heading: INT. HALL - DAY', 'THE VERY VERY VERY VERY VERY VERY VERY VERY LONG NAME: Hello.', 'ゆき: はい。'],
    ],
  ])('keeps the kind a paragraph style names: %s', (_, paragraphs, reading) => {
    const result = docxToFountain(docxFile(paragraphs.join('')));
    expect(result.mode).toBe('layout');
    expect(readingOf(result.fountain)).toEqual(reading);
  });

  // A script's own text typed or pasted into plain paragraphs, a line each.
  it.each<[string, string[], string[]]>([
    [
      'a forced heading before a paragraph of action, blank lines dropped',
      ['.WNĘTRZE. PRZEDPOKÓJ - DZIEŃ', 'Do środka wpada HANIA.', '.TITLE CARD:', 'Rok później.', 'MAREK', 'Jestem.'],
      ['scene_heading: WNĘTRZE. PRZEDPOKÓJ - DZIEŃ', 'action: Do środka wpada HANIA.', 'scene_heading: TITLE CARD:', 'action: Rok później.', 'MAREK: Jestem.'],
    ],
    [
      'a forced heading among empty paragraphs',
      ['INT. HALL - DAY', '', 'Rain.', '', ".INSERT - ROSIE'S HAND", '', 'A ring.', '', 'ROSIE', 'Mine.'],
      ['scene_heading: INT. HALL - DAY', 'action: Rain.', "scene_heading: INSERT - ROSIE'S HAND", 'action: A ring.', 'ROSIE: Mine.'],
    ],
    [
      'a forced transition and centred text',
      ['INT. HALL - DAY', 'MARA', 'Go.', '> FADE TO GREEN.', '> THE END <'],
      ['scene_heading: INT. HALL - DAY', 'MARA: Go.', 'transition: FADE TO GREEN.', 'centered: THE END'],
    ],
    [
      'a cue forced with "@", its lyrics and action forced with "!", blank lines dropped',
      ['INT. HALL - DAY', '!INT. ACTION', '@McCABE', '~Happy birthday to you!', '~Happy birthday, dear Ann.', 'He stops.', '@mara posts a photo.'],
      [
        'scene_heading: INT. HALL - DAY',
        'action: INT. ACTION',
        'McCABE: Happy birthday to you!\nHappy birthday, dear Ann.',
        'action: He stops.',
        'action: @mara posts a photo.',
      ],
    ],
    [
      'a cue forced with "@" among empty paragraphs',
      ['INT. HALL - DAY', '', '@McCABE', '~Happy birthday to you!', 'Thanks.', '', 'He stops.'],
      ['scene_heading: INT. HALL - DAY', 'McCABE: Happy birthday to you! | Thanks.', 'action: He stops.'],
    ],
    [
      'an ellipsis and a dot in a sentence stay action',
      ['INT. HALL - DAY', '...and then nothing.', '. . . silence', 'MARA', 'Well.'],
      ['scene_heading: INT. HALL - DAY', 'action: ...and then nothing.', 'action: . . . silence', 'MARA: Well.'],
    ],
  ])('reads the marks of a script typed into plain paragraphs: %s', (_, lines, reading) => {
    const escaped = (line: string) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const result = docxToFountain(docxFile(lines.map((line) => (line === '' ? '<w:p/>' : para(escaped(line)))).join('')));
    expect(result.mode).toBe('layout');
    expect(readingOf(result.fountain)).toEqual(reading);
  });

  // The writer's outline, notes and hidden text, typed as the script's text marks them: they
  // came in as printed action, their marks escaped.
  it.each<[string, string[], string]>([
    [
      'sections, a synopsis and a page break, beside a speaker whose name opens with "#"',
      ['INT. HALL - DAY', '# Act 1', '## The hall', '= Mara leaves the hall.', 'She goes.', '===', 'EXT. ROAD - DAY', '#1 FAN', 'Bye.'],
      'INT. HALL - DAY\n\n# Act 1\n\n## The hall\n\n= Mara leaves the hall.\n\nShe goes.\n\n===\n\nEXT. ROAD - DAY\n\n@#1 FAN\nBye.\n',
    ],
    [
      'a note inside a line, and one over several paragraphs among empty ones',
      ['INT. HALL - DAY', '', 'Rain[[ wet?]] falls.', '', '[[Check', '- the rain', ']]', '', 'MARA', 'Hi.'],
      'INT. HALL - DAY\n\nRain[[ wet?]] falls.\n\n[[Check\n- the rain\n]]\n\nMARA\nHi.\n',
    ],
    [
      'hidden text over empty paragraphs, and inside a line',
      ['INT. HALL - DAY', '', '/*', '', 'Cut line.', '', '*/', '', 'Rain. /*gone*/falls.', '', 'MARA', 'Hi.'],
      'INT. HALL - DAY\n\n/*\n\nCut line.\n\n*/\n\nRain. /*gone*/falls.\n\nMARA\nHi.\n',
    ],
    [
      'a note over paragraphs with no empty ones between elements: each may be an element, so nothing is hidden',
      ['INT. HALL - DAY', '[[Long', '...note]]', 'MARA', 'Hi.'],
      'INT. HALL - DAY\n\n[[Long\n\n!...note]]\n\nMARA\nHi.\n',
    ],
    [
      'marks left open are literal text, which hides nothing',
      ['INT. HALL - DAY', 'Rain [[ falls.', 'A /* star *and* more.', 'MARA', 'Hi.'],
      'INT. HALL - DAY\n\nRain [ [ falls.\n\nA /\\* star \\*and\\* more.\n\nMARA\nHi.\n',
    ],
  ])('keeps what the marks of a script typed into plain paragraphs hide: %s', (_, lines, fountain) => {
    const escaped = (line: string) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const result = docxToFountain(docxFile(lines.map((line) => (line === '' ? '<w:p/>' : para(escaped(line)))).join('')));
    expect(result).toMatchObject({ fountain, mode: 'layout' });
    // What the writer hid stays out of the printed text.
    const printed = readingOf(result.fountain)
      .filter((element) => !/^(?:section|synopsis|note):/.test(element))
      .map(stripMarkup)
      .join('\n');
    for (const hidden of ['Act 1', 'leaves', 'wet?', 'Check', 'Cut line', 'gone']) expect(printed).not.toContain(hidden);
  });

  it.each<[string, string[], string[]]>([
    [
      'without empty paragraphs',
      ['EXT. OUTSIDE - DAY', 'Chris closes his eyes.', 'TITLE CARD:', '"SUNFLOWER"', 'KNOCK, KNOCK.', "INSERT - ROSIE'S HAND", 'A ring.'],
      ['scene_heading: EXT. OUTSIDE - DAY', 'action: Chris closes his eyes.', 'scene_heading: TITLE CARD:', 'action: "SUNFLOWER"', 'action: KNOCK, KNOCK.', "scene_heading: INSERT - ROSIE'S HAND", 'action: A ring.'],
    ],
    [
      'among empty paragraphs, beside action that opens with the same words',
      ['INT. HALL - DAY', '', 'MONTAGE - MARA TRAINS', '', 'Insert the key.', '', 'INSERTS THE KEY.', '', 'MARA', 'Done.'],
      ['scene_heading: INT. HALL - DAY', 'scene_heading: MONTAGE - MARA TRAINS', 'action: Insert the key.', 'action: INSERTS THE KEY.', 'MARA: Done.'],
    ],
  ])('reads a heading that names no place, typed in capitals in a plain paragraph: %s', (_, lines, reading) => {
    const result = docxToFountain(docxFile(lines.map((line) => (line === '' ? '<w:p/>' : para(line))).join('')));
    expect(readingOf(result.fountain)).toEqual(reading);
  });

  it.each<[string, string[], string[]]>([
    [
      'a parenthetical between two lines of speech',
      ['INT. HALL - DAY', 'KATE', 'I told him--', '(waves at the TV)', '-- but he would not listen.', 'Kate cries.'],
      ['scene_heading: INT. HALL - DAY', 'KATE: I told him-- | (waves at the TV) | -- but he would not listen.', 'action: Kate cries.'],
    ],
    [
      'two parentheticals in a row, and action straight after the speech',
      ['INT. HALL - DAY', 'KATE', '(low)', 'Go.', '(beat)', '(louder)', 'Now.', 'She goes.', 'BEN', 'No.'],
      ['scene_heading: INT. HALL - DAY', 'KATE: (low) | Go. | (beat) | (louder) | Now.', 'action: She goes.', 'BEN: No.'],
    ],
    [
      'a line of capitals straight under a cue',
      ['INT. HALL - DAY', 'He hits print.', "MIKE (CONT'D)", 'OK...OK...', 'Mike waits.'],
      ['scene_heading: INT. HALL - DAY', 'action: He hits print.', 'MIKE: OK...OK...', 'action: Mike waits.'],
    ],
    [
      'a line of speech broken mid-sentence, going on in lower case',
      ['INT. HALL - DAY', 'VOICE (V.O.)', 'Now the theme: every character must', 'kiss someone or something.', 'Kate cries.'],
      ['scene_heading: INT. HALL - DAY', 'VOICE: Now the theme: every character must\nkiss someone or something.', 'action: Kate cries.'],
    ],
    [
      'a line of capitals closing a sentence is no speaker',
      ['INT. WHITE ROOM', '3 MINUTES LATER.', 'Keys between his teeth.', 'DR. NO', 'Hi.'],
      ['scene_heading: INT. WHITE ROOM', 'action: 3 MINUTES LATER.', 'action: Keys between his teeth.', 'DR. NO: Hi.'],
    ],
  ])('keeps a speech whole in plain paragraphs without empty ones: %s', (_, lines, reading) => {
    expect(readingOf(docxToFountain(docxFile(lines.map((line) => para(line)).join(''))).fountain)).toEqual(reading);
  });

  it.each<[string, string[], string, Record<string, unknown> | null]>([
    [
      'entries with an indented line, then the script after an empty paragraph',
      ['Title: Sunflower', 'Author: Piotr Jamróz', 'Source:', '    NYC Midnight Challenge', '', 'EXT. OUTSIDE - DAY', '', 'CHRIS', 'Hello.'],
      'Title: Sunflower\nAuthor: Piotr Jamróz\nSource:\n    NYC Midnight Challenge\n\nEXT. OUTSIDE - DAY\n\nCHRIS\nHello.\n',
      { title: 'Sunflower', authors: ['Piotr Jamróz'], source: 'NYC Midnight Challenge' },
    ],
    [
      'entries with the script straight after them',
      ['Title: Mistrzostwa', 'Contact: pm@example.com', 'FADE IN:', '.WNĘTRZE. WYSYPISKO - DZIEŃ', 'Cisza.'],
      'Title: Mistrzostwa\nContact: pm@example.com\n\n!FADE IN:\n\n.WNĘTRZE. WYSYPISKO - DZIEŃ\n\nCisza.\n',
      { title: 'Mistrzostwa', contact: 'pm@example.com' },
    ],
    [
      "the script's text after them, read by its rules: a heading by its full stop, not by its shape",
      ['Title: Лорем ипсум', 'ИНТ. КВАРТИРА МАШИ – КУХНЯ – ДЕНЬ', 'Тихо.', 'МАША', 'Да.', '.ИНТ. КВАРТИРА – НОЧЬ', 'Темно.'],
      'Title: Лорем ипсум\n\n!ИНТ. КВАРТИРА МАШИ – КУХНЯ – ДЕНЬ\n\nТихо.\n\nМАША\nДа.\n\n.ИНТ. КВАРТИРА – НОЧЬ\n\nТемно.\n',
      { title: 'Лорем ипсум' },
    ],
    [
      'a script opening with another entry is laid out as it stands',
      ['Notes: cut scene 2', 'INT. HALL - DAY', 'MARA', 'Hi.'],
      '!Notes: cut scene 2\n\nINT. HALL - DAY\n\nMARA\nHi.\n',
      null,
    ],
  ])('keeps a title page typed as the script writes one: %s', (_, lines, fountain, titlePage) => {
    const result = docxToFountain(docxFile(lines.map((line) => (line === '' ? '<w:p/>' : para(line))).join('')));
    expect(result).toMatchObject({ fountain, mode: 'layout' });
    const read = groupScriptBlocks(parseFountainDocument(result.fountain).tokens).titlePage;
    if (titlePage) expect(read).toMatchObject(titlePage);
    else expect(read).toBeNull();
  });

  it('reads a centred title page on a page of its own: a title over two paragraphs, the source, the contact at the left', () => {
    const centred = (text: string) => para(text, '<w:jc w:val="center"/>');
    const body = [
      centred('THE LONG'),
      centred('NIGHT'),
      '<w:p/>',
      centred('Written by'),
      '<w:p/>',
      centred('Ann Lee'),
      '<w:p/>',
      centred('Based on the novel'),
      '<w:p/>',
      para('01/12/2010'),
      para('ann@example.com'),
      '<w:p><w:r><w:br w:type="page"/></w:r></w:p>',
      para('INT. HALL - DAY'),
      para('Mara waits.'),
      indented('MARA', 3168),
      indented('Hi.', 1440),
    ].join('');
    expect(docxToFountain(docxFile(body)).fountain).toBe(
      'Title: THE LONG\n\tNIGHT\nCredit: Written by\nAuthor: Ann Lee\nSource: Based on the novel\nDraft date: 01/12/2010\nContact: ann@example.com\n\n' +
        'INT. HALL - DAY\n\nMara waits.\n\nMARA\nHi.\n',
    );
  });

  it('reads a one-page script in another alphabet, typed without empty paragraphs, as a script and not a title page', () => {
    // Lines of action as wide as the page stand as near its middle as a title's.
    const action = 'Вел еи оратио инермис, сумо порро нусяуам сит еу. Цонсул абхорреант еа хас. '.repeat(3).trim();
    const lines = ['ИНТ. КВАРТИРА МАШИ – СТОЛОВАЯ – ДЕНЬ', action, 'МАША', 'Сит хабео еррорибус.', action, 'ИНТ. КВАРТИРА МАШИ – КУХНЯ – ДЕНЬ', action];
    const result = docxToFountain(docxFile(lines.map((line) => para(line)).join('')));
    expect(result.mode).toBe('layout');
    expect(readingOf(result.fountain)).toEqual([
      'scene_heading: ИНТ. КВАРТИРА МАШИ – СТОЛОВАЯ – ДЕНЬ',
      `action: ${action}`,
      'МАША: Сит хабео еррорибус.',
      `action: ${action}`,
      'scene_heading: ИНТ. КВАРТИРА МАШИ – КУХНЯ – ДЕНЬ',
      `action: ${action}`,
    ]);
  });

  it('keeps the line breaks typed inside a paragraph where its lines end short of the column, and joins those wrapped by hand', () => {
    const long = 'Mara crosses the hall, stops at the door and listens for a long while before she knocks twice and waits.';
    const body = [para('INT. HALL - NIGHT'), '<w:p/>', para(long), '<w:p/>', para('The card reads:\nBen Lee\n12 Long Road'), '<w:p/>', para('BEN'), para('I waited here all night for you and\nnobody came, nobody at all, not one.')].join('');
    expect(docxToFountain(docxFile(body)).fountain).toBe(
      `INT. HALL - NIGHT\n\n${long}\n\nThe card reads:\nBen Lee\n12 Long Road\n\nBEN\nI waited here all night for you and nobody came, nobody at all, not one.\n`,
    );
  });

  it('imports a document without screenplay structure as plain text', () => {
    const body = [para('Dear Ann,'), '<w:p/>', para('Thank you for the flowers.\nThey are lovely.'), '<w:p/>', '<w:p/>', para('Ben')].join('');
    expect(docxToFountain(docxFile(body))).toEqual({
      fountain: 'Dear Ann,\n\nThank you for the flowers.\nThey are lovely.\n\nBen\n',
      summary: null,
      mode: 'plain',
    });
  });

  it('fails for a document without text', () => {
    const failure = failureOf(() => docxToFountain(docxFile('<w:p/><w:p><w:r><w:t>  </w:t></w:r></w:p>')));
    expect(failure).toBeInstanceOf(DocxImportError);
    expect(failure).toMatchObject({ code: 'empty_document', message: 'That Word document has no text in it.' });
    expect(() => docxParagraphsToFountain([])).toThrow('That Word document has no text in it.');
  });
});

describe('footnotes and endnotes', () => {
  const run = (text: string, props = '') => `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
  const reference = (kind: 'footnote' | 'endnote', id: string) => `<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:${kind}Reference w:id="${id}"/></w:r>`;
  const paragraph = (...parts: string[]) => `<w:p>${parts.map((part) => (part.startsWith('<') ? part : run(part))).join('')}</w:p>`;
  /** A notes part as the word processor writes one: its separators first, each note opening with its number's mark. */
  const notesPart = (kind: 'footnote' | 'endnote', notes: Record<string, string>) =>
    `<?xml version="1.0"?><w:${kind}s xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">` +
    `<w:${kind} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:${kind}>` +
    Object.entries(notes)
      .map(([id, text]) => `<w:${kind} w:id="${id}"><w:p><w:r><w:${kind}Ref/></w:r>${text.split('\n').map((line) => `${run(` ${line}`)}</w:p><w:p>`).join('')}</w:p></w:${kind}>`)
      .join('') +
    `</w:${kind}s>`;
  /** The comments part as the word processor writes it: each comment's paragraphs open with its mark's place. */
  const commentsPart =
    '<?xml version="1.0"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    '<w:comment w:id="0" w:author="Ben Cho" w:date="2025-01-01T00:00:00Z" w:initials="BC"><w:p><w:pPr><w:pStyle w:val="CommentText"/></w:pPr>' +
    `<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:annotationRef/></w:r>${run('Too slow?')}</w:p></w:comment>` +
    `<w:comment w:id="1" w:author="Ann Lee"><w:p><w:r><w:annotationRef/></w:r>${run('Keep it,')}</w:p><w:p>${run('it is [[her]] line.')}</w:p></w:comment>` +
    '</w:comments>';
  /** A comment over `text`, its mark after it, as the word processor writes one. */
  const commented = (text: string, id: string) =>
    `<w:commentRangeStart w:id="${id}"/>${run(text)}<w:commentRangeEnd w:id="${id}"/>` +
    `<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="${id}"/></w:r>`;
  const withNotes = (body: string) =>
    docxFile(body, {
      extra: {
        'word/footnotes.xml': strToU8(notesPart('footnote', { 1: 'Shot on location.', 2: 'Played by [[X]].', 3: 'Or DISSOLVE.', 4: 'Red in the\nfirst cut.' })),
        'word/endnotes.xml': strToU8(notesPart('endnote', { 1: 'See the weather table.' })),
        'word/comments.xml': strToU8(commentsPart),
      },
    });

  it.each<[string, string[], string]>([
    [
      'in action, after the paragraph',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph('Anna points', reference('footnote', '4'), ' at the door.'), '<w:p/>', paragraph('BEN'), paragraph('Go.')],
      'INT. HALL - NIGHT\n\nAnna points at the door.\n\n[[Red in the first cut.]]\n\nBEN\nGo.\n',
    ],
    [
      'on a heading, a cue, a marked word of speech and a transition, each kept whole and the speech one',
      [
        paragraph('INT. HALL - NIGHT', reference('footnote', '1')),
        '<w:p/>',
        paragraph('ANNA', reference('footnote', '2')),
        paragraph('It is ', run('cold', '<w:b/>'), reference('endnote', '1'), '.'),
        paragraph('(quietly)'),
        paragraph('Very cold.'),
        '<w:p/>',
        paragraph('CUT TO:', reference('footnote', '3')),
        '<w:p/>',
        paragraph('EXT. YARD - DAY'),
      ],
      'INT. HALL - NIGHT\n\n[[Shot on location.]]\n\nANNA\nIt is **cold**.\n(quietly)\nVery cold.\n\n[[Played by [ [X] ].]]\n\n[[See the weather table.]]\n\n> CUT TO:\n\n[[Or DISSOLVE.]]\n\nEXT. YARD - DAY\n',
    ],
    [
      'in a document read as plain text, and a reference to a note the file lacks leaving nothing',
      [paragraph('Dear Ann,'), '<w:p/>', paragraph('Thank you', reference('footnote', '1'), ' for the flowers', reference('footnote', '9'), '.')],
      'Dear Ann,\n\nThank you for the flowers.\n\n[[Shot on location.]]\n',
    ],
    [
      'in a paragraph holding nothing else',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph(reference('footnote', '1')), '<w:p/>', paragraph('Rain.')],
      'INT. HALL - NIGHT\n\n[[Shot on location.]]\n\nRain.\n',
    ],
    [
      'comments, on action and on a cue, whose speech stays one, and one the file lacks',
      [
        paragraph('INT. HALL - NIGHT'),
        '<w:p/>',
        paragraph(commented('Anna waits', '0'), '.'),
        '<w:p/>',
        paragraph(commented('ANNA', '1')),
        paragraph('Go', commented('.', '7')),
      ],
      'INT. HALL - NIGHT\n\nAnna waits.\n\n[[Too slow?]]\n\nANNA\nGo.\n\n[[Keep it, it is [ [her] ] line.]]\n',
    ],
  ])('come in as notes after their paragraph: %s', (_name, body, expected) => {
    expect(docxToFountain(withNotes(body.join(''))).fountain).toBe(expected);
  });

  const hidden = (text: string) => run(text, '<w:vanish/>');
  const hidingStyles =
    '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    '<w:style w:type="character" w:styleId="Secret"><w:rPr><w:vanish/></w:rPr></w:style></w:styles>';
  it.each<[string, string[], string]>([
    [
      'inside a line of action, holding closing brackets, one at its end',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph('Anna opens the door', hidden(' slowly, see [[p. 4]]'), '.'), '<w:p/>', paragraph('Rain.')],
      'INT. HALL - NIGHT\n\nAnna opens the door.\n\n[[slowly, see [ [p. 4] ] ]]\n\nRain.\n',
    ],
    [
      'in a cue and in a speech, which stay one speech',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph('ANNA', hidden(' (maybe Ben)')), paragraph('It is ', hidden('very '), 'cold.'), '<w:p/>', paragraph('Rain.')],
      'INT. HALL - NIGHT\n\nANNA\nIt is cold.\n\n[[(maybe Ben)]]\n\n[[very]]\n\nRain.\n',
    ],
    [
      'a whole paragraph, and blanks only, which still part the words',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph(hidden('Cut this scene?')), '<w:p/>', paragraph('Rain', hidden(' '), 'falls.')],
      'INT. HALL - NIGHT\n\n[[Cut this scene?]]\n\nRain falls.\n',
    ],
    [
      'hidden by a character style, shown again by the run',
      [paragraph('INT. HALL - NIGHT'), '<w:p/>', paragraph('Rain', run(' and hail', '<w:rStyle w:val="Secret"/>'), run(' falls.', '<w:rStyle w:val="Secret"/><w:vanish w:val="0"/>'))],
      'INT. HALL - NIGHT\n\nRain falls.\n\n[[and hail]]\n',
    ],
    [
      'inside a footnote, where it stays',
      [paragraph('Dear Ann,'), '<w:p/>', paragraph('Thank you', reference('footnote', '9'), '.')],
      'Dear Ann,\n\nThank you.\n\n[[Roses, not lilies.]]\n',
    ],
  ])('hidden text comes in as a note, not printed and not lost: %s', (_name, body, expected) => {
    const file = docxFile(body.join(''), {
      extra: {
        'word/styles.xml': strToU8(hidingStyles),
        'word/footnotes.xml': strToU8(notesPart('footnote', {}).replace('</w:footnotes>', `<w:footnote w:id="9"><w:p>${run('Roses,')}${hidden(' not lilies.')}</w:p></w:footnote></w:footnotes>`)),
      },
    });
    const fountain = docxToFountain(file).fountain;
    expect(fountain).toBe(expected);
    expect(stripMarkup(fountain)).not.toMatch(/slowly|maybe|very|Cut this|hail|\]/);
  });
});

/** Speeches and other elements of an imported script, as a reader sees them. */
function readingOf(fountain: string): string[] {
  return groupScriptBlocks(parseFountainDocument(fountain).tokens).blocks.flatMap((block) => {
    if (block.kind === 'dialogue') return [`${block.unit.characterName}: ${block.unit.parts.map((part) => part.text).join(' | ')}`];
    if (block.kind === 'element' && block.token.type !== 'spaces') return [`${block.token.type}: ${block.token.text}`];
    return [];
  });
}

const indented = (text: string, twips: number) => para(text, `<w:ind w:left="${twips}"/>`);
/** A paragraph typed with Tab presses before it, each a tab element as the word processor writes it. */
const tabbed = (text: string, tabs: number) => `<w:p><w:r>${'<w:tab/>'.repeat(tabs)}<w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;

describe('Word documents drafted the common ways', () => {
  // The second speech's cue lands at every baseline near the foot of the first page.
  const actionCounts = Array.from({ length: 8 }, (_, i) => 11 + i);

  it.each<[string, (text: string) => string, (text: string) => string, string]>([
    ['cues indented 2.0 inches', (text) => indented(text, 2880), (text) => indented(text, 1440), ''],
    ['cues indented 2.2 inches', (text) => indented(text, 3168), (text) => indented(text, 1440), ''],
    ['Tab presses before cues and speeches', (text) => tabbed(text, 4), (text) => tabbed(text, 2), '<w:p/>'],
    ['long speeches broken with soft line breaks', (text) => indented(text, 2880), (text) => indented(text, 1440), ''],
  ])('keeps every speech with its cue at a page end: %s', (_, cue, speech, gap) => {
    const longSpeech = 'I have waited here\nsince the first train\nand I will wait\nfor the last one too.';
    for (const count of actionCounts) {
      // Between elements, not inside a speech.
      const body = [
        para('INT. STATION - NIGHT'),
        cue('MARA') + speech('Is it late?'),
        ...Array.from({ length: count }, (_, i) => para(`The clock ticks, minute ${i}.`)),
        cue('BEN') + speech(longSpeech),
        para('He sits.'),
      ].join(gap);
      const reading = readingOf(docxToFountain(docxFile(body)).fountain);
      expect(reading.filter((line) => !line.startsWith('action: The clock')), `after ${count} action lines`).toEqual([
        'scene_heading: INT. STATION - NIGHT',
        'MARA: Is it late?',
        `BEN: ${longSpeech.replace(/\n/g, ' ')}`,
        'action: He sits.',
      ]);
    }
  });

  // Scenes whose last line, in capitals, falls at the top of a page once the page before is full.
  const scenesEndingInCapitals = Array.from({ length: 12 }, (_, scene): [string, string[]] => [
    `INT. ROOM ${scene} - NIGHT`,
    [
      ...Array.from({ length: 8 }, (_, i) =>
        i % 2 ? 'Mara waits by the door and listens to the rain on the roof of the old house.' : 'Ben sleeps.',
      ),
      'SILENCE.',
    ],
  ]);
  const veryLong = `THE ${'VERY '.repeat(12)}LONG NAME`;
  const longHeading = 'INT. THE OLD HOUSE AT THE END OF THE LONG ROAD BEHIND THE CHURCH - UPSTAIRS BEDROOM - NIGHT';
  const longerHeading = `INT. ${'LONG '.repeat(20)}SCENE HEADER.`;
  it.each<[string, string[], string[]]>([
    [
      'headings in another language and no cues',
      [para('FADE IN:'), para('WNĘTRZE. KOŚCIÓŁ - DZIEŃ'), para('Marek czeka przy ołtarzu, poprawia kołnierzyk i spogląda na zegarek.'), para('PLENER. GÓRY - DZIEŃ'), para('Hania biegnie.')],
      [
        'action: FADE IN:',
        'scene_heading: WNĘTRZE. KOŚCIÓŁ - DZIEŃ',
        'action: Marek czeka przy ołtarzu, poprawia kołnierzyk i spogląda na zegarek.',
        'scene_heading: PLENER. GÓRY - DZIEŃ',
        'action: Hania biegnie.',
      ],
    ],
    [
      'a single speech, its cue without capitals',
      [para('フェードイン：'), para('INT。 病院-日'), para('ジョン（20）が入院。'), indented('ジョン', 2880), indented('この場所は何ですか？', 1440), para('そして、何も起こりません。')],
      ['action: フェードイン：', 'action: INT。 病院-日', 'action: ジョン（20）が入院。', 'ジョン: この場所は何ですか？', 'action: そして、何も起こりません。'],
    ],
    // Typed as the script's text without its empty lines: the heading's opening closed by "。" was
    // taken for a speaker, and the name over a parenthetical for a line of action.
    [
      'a Japanese script typed a line a paragraph, without empty ones',
      ['フェードイン：', 'INT。 病院-日', 'ジョン（20）が入院。', 'ジョン', '（失われた）', 'この場所は何ですか？', 'そして、何も起こりません。'].map((text) => para(text)),
      ['action: フェードイン：', 'action: INT。 病院-日', 'action: ジョン（20）が入院。', 'ジョン: （失われた）\nこの場所は何ですか？', 'action: そして、何も起こりません。'],
    ],
    [
      'a Chinese script typed a line a paragraph, without empty ones',
      ['INT。 医院-天', '约翰（20）进入医院。', '约翰', '（丢失）', '这是什么地方？', '然后什么也没发生。'].map((text) => para(text)),
      ['action: INT。 医院-天', 'action: 约翰（20）进入医院。', '约翰: （丢失）\n这是什么地方？', 'action: 然后什么也没发生。'],
    ],
    [
      'a cue too long for one line',
      [para('INT. HALL - DAY'), indented('MARA', 2880), indented('Who?', 1440), indented(veryLong, 2880), indented('Me.', 1440)],
      ['scene_heading: INT. HALL - DAY', 'MARA: Who?', `${veryLong}: Me.`],
    ],
    [
      'a heading too long for one line',
      [para(longHeading), para('Dark.'), indented('MARA', 2880), indented('Who?', 1440), indented('BEN', 2880), indented('Me.', 1440)],
      [`scene_heading: ${longHeading}`, 'action: Dark.', 'MARA: Who?', 'BEN: Me.'],
    ],
    [
      'a speech in capitals under a continued cue, elements apart by empty paragraphs',
      [para('INT. OFFICE - NIGHT'), para('MIKE') + para('All done.'), para('He prints.'), para("MIKE (CONT'D)") + para('OK...OK...'), para('It works.')].flatMap(
        (paragraph) => [paragraph, '<w:p/>'],
      ),
      ['scene_heading: INT. OFFICE - NIGHT', 'MIKE: All done.', 'action: He prints.', "MIKE: OK...OK...", 'action: It works.'],
    ],
    [
      'a cue too long for one line, elements apart by empty paragraphs',
      [para('INT. HALL - DAY'), para('A LOUD BANG SHAKES THE HOUSE AND EVERY WINDOW IN IT.'), para(veryLong) + para('Me.'), para('Mara runs.')].flatMap(
        (paragraph) => [paragraph, '<w:p/>'],
      ),
      ['scene_heading: INT. HALL - DAY', 'action: A LOUD BANG SHAKES THE HOUSE AND EVERY WINDOW IN IT.', `${veryLong}: Me.`, 'action: Mara runs.'],
    ],
    [
      'a heading too long for one line at the foot of a page',
      [...Array.from({ length: 18 }, (_, i) => para(`Action ${i}.`)), para(longerHeading), para('Action.'), indented('HERO 1', 2880), indented('Blah.', 1440)],
      [...Array.from({ length: 18 }, (_, i) => `action: Action ${i}.`), `scene_heading: ${longerHeading}`, 'action: Action.', 'HERO 1: Blah.'],
    ],
    [
      'a heading not in capitals too long for one line',
      [para('Int. the old house at the end of the long road behind the church - upstairs bedroom - night'), para('Dark.'), indented('MARA', 2880), indented('Who?', 1440), indented('BEN', 2880), indented('Me.', 1440)],
      ['scene_heading: Int. the old house at the end of the long road behind the church - upstairs bedroom - night', 'action: Dark.', 'MARA: Who?', 'BEN: Me.'],
    ],
    [
      'a line of capitals atop a page after a full page of widely spaced paragraphs',
      scenesEndingInCapitals.flatMap(([heading, lines]) => [heading, ...lines].map((text) => para(text))),
      scenesEndingInCapitals.flatMap(([heading, lines]) => [`scene_heading: ${heading}`, ...lines.map((text) => `action: ${text}`)]),
    ],
  ])('reads an unstyled document whole: %s', (_, paragraphs, reading) => {
    const result = docxToFountain(docxFile(paragraphs.join('')));
    expect(result.mode).toBe('layout');
    expect(readingOf(result.fountain)).toEqual(reading);
  });

  // Names in lower case or in a script without case: only where they stand tells them from action.
  const withStops = (text: string, tabs: number, stops: number[]) =>
    `<w:p><w:pPr><w:tabs>${stops.map((at) => `<w:tab w:val="left" w:pos="${at}"/>`).join('')}<w:tab w:val="clear" w:pos="720"/></w:tabs></w:pPr>` +
    `<w:r>${'<w:tab/>'.repeat(tabs)}<w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
  const spaced = (text: string, blanks: number) => para(`${' '.repeat(blanks)}${text}`);
  it.each<[string, (text: string) => string, (text: string) => string]>([
    ['typed with blanks before them', (text) => spaced(text, 22), (text) => spaced(text, 10)],
    ['one Tab press each, to stops the paragraphs set', (text) => withStops(text, 1, [5184]), (text) => withStops(text, 1, [2160])],
  ])('tells cues without capitals by where they stand: %s', (_, cue, speech) => {
    for (const [heading, action, names, lines] of [
      ['int. hall - day', 'mara waits by the door.', ['mara', 'ben'], ['who is there?', 'only me.']],
      ['病院-日', 'ジョンが入院。', ['ジョン', 'メアリー'], ['この場所は何ですか？', '病院よ。']],
    ] as const) {
      const body = [para(heading), para(action), cue(names[0]), speech(lines[0]), para(action), cue(names[1]), speech(lines[1]), para(action)].join('');
      expect(readingOf(docxToFountain(docxFile(body)).fountain).slice(1)).toEqual([
        `action: ${action}`,
        `${names[0]}: ${lines[0]}`,
        `action: ${action}`,
        `${names[1]}: ${lines[1]}`,
        `action: ${action}`,
      ]);
    }
  });

  it('takes a blank or two typed before a line for a slip, not a column', () => {
    const body = [para('INT. HALL - DAY'), para('  Mara waits.'), para('MARA'), para('Who?'), para(' Ben comes in.'), para('BEN'), para('Me.')].join('');
    expect(readingOf(docxToFountain(docxFile(body)).fountain)).toEqual(['scene_heading: INT. HALL - DAY', 'action: Mara waits.', 'MARA: Who?', 'action: Ben comes in.', 'BEN: Me.']);
  });

  it('leaves FADE IN: at the action margin and sets a cut at the right', () => {
    const body = [
      para('FADE IN:'),
      para('INT. HALL - DAY'),
      para('A dark room.'),
      para('CUT TO:'),
      para('EXT. YARD - DAY'),
      para('Rain.'),
    ].join('');
    expect(readingOf(docxToFountain(docxFile(body)).fountain)).toEqual([
      'action: FADE IN:',
      'scene_heading: INT. HALL - DAY',
      'action: A dark room.',
      'transition: CUT TO:',
      'scene_heading: EXT. YARD - DAY',
      'action: Rain.',
    ]);
  });

  it('reads a line of capitals at the left margin as action, and a centred one as centred text, where cues have a column of their own', () => {
    const body = [
      para('EXT. VALLEY - DAY'),
      para('A RIVER.'),
      para('Water runs over the stones, round the reeds and under the old wooden bridge, and on into the dark of the woods.'),
      indented('MARA', 3168),
      indented('Cold.', 1440),
      para('THE BRIDGE.'),
      para('It sways in the wind.'),
      indented('BEN', 3168),
      indented('Hold on.', 1440),
      para('THE END', '<w:jc w:val="center"/>'),
      para('Chris closes his eyes. Bathed in the sun.'),
    ].join('');
    expect(readingOf(docxToFountain(docxFile(body)).fountain)).toEqual([
      'scene_heading: EXT. VALLEY - DAY',
      'action: A RIVER.',
      'action: Water runs over the stones, round the reeds and under the old wooden bridge, and on into the dark of the woods.',
      'MARA: Cold.',
      'action: THE BRIDGE.',
      'action: It sways in the wind.',
      'BEN: Hold on.',
      'centered: THE END',
      'action: Chris closes his eyes. Bathed in the sun.',
    ]);
  });

  it('centres a paragraph the writer centred, whatever its style', () => {
    const body = [
      para('INT. HALL - DAY', '<w:pStyle w:val="SceneHeading"/>'),
      para('MARA', '<w:pStyle w:val="Character"/>'),
      para('Goodbye, and thank you for the flowers, the letters and every one of the long evenings.', '<w:pStyle w:val="Dialogue"/>'),
      para('THE END', '<w:pStyle w:val="Action"/><w:jc w:val="center"/>'),
    ].join('');
    expect(readingOf(docxToFountain(docxFile(body)).fountain)).toEqual([
      'scene_heading: INT. HALL - DAY',
      'MARA: Goodbye, and thank you for the flowers, the letters and every one of the long evenings.',
      'centered: THE END',
    ]);
  });
});

describe('capitals set by styles', () => {
  const styles =
    '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    '<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:styleId="Normal" w:default="1"><w:name w:val="Normal"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Bare"/>' +
    '<w:style w:type="paragraph" w:styleId="SceneHeading"><w:basedOn w:val="Normal"/><w:rPr><w:caps/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Character"><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="3168"/></w:pPr>' +
    '<w:rPr><w:b/><w:caps w:val="true"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="CharacterContd"><w:basedOn w:val="Character"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Dialogue"><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="1440"/></w:pPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Speaker"><w:pPr><w:ind w:left="2880"/></w:pPr></w:style>' +
    '<w:style w:type="character" w:styleId="Shout"><w:rPr><w:caps/></w:rPr></w:style>' +
    '<w:style w:type="character" w:styleId="Sign"><w:rPr><w:smallCaps/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Loop"><w:basedOn w:val="Loop"/></w:style>' +
    '</w:styles>';
  const paragraphOf = (body: string) => parseDocumentXml(documentXml(body), parseStyles(styles))[0];

  it.each([
    ['a paragraph style', para('int. hall - day', '<w:pStyle w:val="SceneHeading"/>'), 'INT. HALL - DAY'],
    ['a style it is based on', para('mara', '<w:pStyle w:val="CharacterContd"/>'), 'MARA'],
    ['a character style', '<w:p><w:r><w:rPr><w:rStyle w:val="Shout"/></w:rPr><w:t>stop</w:t></w:r><w:r><w:t> now</w:t></w:r></w:p>', 'STOP now'],
    [
      'the run, which wins over its style',
      '<w:p><w:pPr><w:pStyle w:val="Character"/></w:pPr><w:r><w:rPr><w:caps w:val="0"/></w:rPr><w:t>mara</w:t></w:r></w:p>',
      'mara',
    ],
    ['small capitals on a character style', '<w:p><w:r><w:rPr><w:rStyle w:val="Sign"/></w:rPr><w:t>exit</w:t></w:r><w:r><w:t> here</w:t></w:r></w:p>', 'EXIT here'],
    ['small capitals on the run', '<w:p><w:r><w:rPr><w:smallCaps/></w:rPr><w:t>mara</w:t></w:r><w:r><w:rPr><w:smallCaps w:val="false"/></w:rPr><w:t> waits</w:t></w:r></w:p>', 'MARA waits'],
    ['no style', para('quiet'), 'quiet'],
    ['a style without properties', para('bare', '<w:pStyle w:val="Bare"/>'), 'bare'],
    ['a style based on itself', para('round', '<w:pStyle w:val="Loop"/>'), 'round'],
  ])('come from %s', (_, body, text) => {
    expect(paragraphOf(body).text).toBe(text);
  });

  it('come from the default paragraph style for a paragraph that names none', () => {
    const shouting = styles.replace('<w:name w:val="Normal"/>', '<w:name w:val="Normal"/><w:rPr><w:caps/></w:rPr>');
    expect(parseDocumentXml(documentXml(para('quiet')), parseStyles(shouting))[0].text).toBe('QUIET');
  });

  it('give a paragraph its style’s indent unless it sets its own', () => {
    expect(paragraphOf(para('BEN', '<w:pStyle w:val="Speaker"/>'))).toMatchObject({ indentLeft: 144 });
    expect(paragraphOf(para('BEN', '<w:pStyle w:val="Speaker"/><w:ind w:left="720"/>'))).toMatchObject({ indentLeft: 36 });
    expect(paragraphOf(para('BEN', '<w:pStyle w:val="Speaker"/><w:ind w:firstLine="360"/>'))).toMatchObject({ indentLeft: 144, firstLine: 18 });
  });

  it('bring back headings and cues typed in lower case', () => {
    const body = [
      para('int. hall - day', '<w:pStyle w:val="SceneHeading"/>'),
      para('Mara waits.'),
      para('mara', '<w:pStyle w:val="Character"/>'),
      para('Where is he?', '<w:pStyle w:val="Dialogue"/>'),
    ].join('');
    const file = docxFile(body, { extra: { 'word/styles.xml': strToU8(styles) } });
    expect(readingOf(docxToFountain(file).fountain)).toEqual(['scene_heading: INT. HALL - DAY', 'action: Mara waits.', 'MARA: Where is he?']);
  });
});

describe('numbered and bulleted lists', () => {
  const item = (text: string, list: number, level = 0) =>
    `<w:p><w:pPr><w:numPr><w:ilvl w:val="${level}"/><w:numId w:val="${list}"/></w:numPr></w:pPr><w:r>` +
    `<w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
  const level = (at: number, format: string, text: string, start = 1) =>
    `<w:lvl w:ilvl="${at}"><w:start w:val="${start}"/><w:numFmt w:val="${format}"/><w:lvlText w:val="${text}"/></w:lvl>`;
  // Lists 1 and 4 share a definition and its count; list 3 starts its count again; list 2 is bullets
  // drawn in a symbol face.
  const NUMBERING =
    '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    `<w:abstractNum w:abstractNumId="0">${level(0, 'decimal', '%1.')}${level(1, 'lowerLetter', '%1.%2)')}</w:abstractNum>` +
    `<w:abstractNum w:abstractNumId="1">${level(0, 'bullet', '\uF0B7')}</w:abstractNum>` +
    `<w:abstractNum w:abstractNumId="2">${level(0, 'upperRoman', '%1', 4)}</w:abstractNum>` +
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>' +
    '<w:num w:numId="3"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>' +
    '<w:num w:numId="4"><w:abstractNumId w:val="0"/></w:num></w:numbering>';
  const fountainOf = (body: string, styles?: string) =>
    docxToFountain(docxFile(body, { extra: { 'word/numbering.xml': strToU8(NUMBERING), ...(styles ? { 'word/styles.xml': strToU8(styles) } : {}) } })).fountain;

  it('print their numbers and bullets before the items, counted as Word counts them', () => {
    const body = [
      para('INT. HALL - NIGHT'),
      para('Mara empties the bag:'),
      item('A knife.', 1),
      item('A rope.', 1, 1),
      item('A map.', 1, 1),
      item('A gun.', 4),
      item('Milk', 2),
      item('Eggs', 2),
      para('MARA'),
      para('That is all.'),
    ].join('');
    expect(fountainOf(body)).toBe(
      'INT. HALL - NIGHT\n\nMara empties the bag:\n\n1. A knife.\n\n1.a) A rope.\n\n1.b) A map.\n\n2. A gun.\n\n\u2022 Milk\n\n\u2022 Eggs\n\n' +
        'MARA\nThat is all.\n',
    );
  });

  it('come from a numbered style, and a paragraph naming list 0 has none', () => {
    const styles =
      '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      '<w:style w:type="paragraph" w:styleId="ListNumber"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>' +
      '<w:style w:type="paragraph" w:styleId="Steps"><w:basedOn w:val="ListNumber"/></w:style></w:styles>';
    const styled = (text: string, style: string, own = '') => para(text, `<w:pStyle w:val="${style}"/>${own}`);
    const body = [
      para('INT. HALL - NIGHT'),
      para('Mara reads the list:'),
      styled('Pack.', 'ListNumber'),
      styled('Leave.', 'Steps'),
      styled('Unnumbered.', 'ListNumber', '<w:numPr><w:numId w:val="0"/></w:numPr>'),
      para('MARA'),
      para('Go.'),
    ].join('');
    expect(fountainOf(body, styles)).toBe('INT. HALL - NIGHT\n\nMara reads the list:\n\n1. Pack.\n\n2. Leave.\n\nUnnumbered.\n\nMARA\nGo.\n');
  });

  it('count from any start a file claims without running away', () => {
    const claims = (start: string) =>
      '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      `<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="${start}"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>` +
      '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>';
    const lineOf = (start: string) =>
      docxToFountain(docxFile([para('INT. HALL - NIGHT'), item('Pack.', 1), para('MARA'), para('Go.')].join(''), { extra: { 'word/numbering.xml': strToU8(claims(start)) } }))
        .fountain.split('\n')[2];
    expect([lineOf('1e300'), lineOf('-4'), lineOf('12')]).toEqual(['1e+300. Pack.', '-4. Pack.', 'XII. Pack.']);
  });

  it('keep a numbered scene heading a heading, its number its scene number', () => {
    const body = [item('INT. HALL - NIGHT', 3), para('Mara waits.'), item('EXT. YARD - DAY', 3), para('BEN'), para('Go.')].join('');
    const fountain = fountainOf(body);
    expect(fountain).toBe('INT. HALL - NIGHT #I#\n\nMara waits.\n\nEXT. YARD - DAY #II#\n\nBEN\nGo.\n');
    const scenes = parseFountainDocument(fountain).tokens.filter((token) => token.type === 'scene_heading');
    expect(scenes).toHaveLength(2);
  });

  it('keep bold, italic and underline on the words after the number', () => {
    const body = [para('INT. HALL - NIGHT'), `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t xml:space="preserve">A </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>knife</w:t></w:r><w:r><w:t>.</w:t></w:r></w:p>`, para('MARA'), para('Hi.')].join('');
    expect(fountainOf(body).split('\n')[2]).toBe('1. A **knife**.');
  });
});

describe('bold, italic and underline', () => {
  /** A run of `text` with the given run properties. */
  const run = (text: string, props = '') => `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
  const runs = (...parts: string[]) => `<w:p>${parts.join('')}</w:p>`;
  const scene = (...middle: string[]) =>
    [para('INT. KITCHEN - NIGHT'), ...middle, para('MARA'), para('Where were you?'), para('EXT. YARD - DAY'), para('Ben waits.')].join('');
  const fountainOf = (body: string, styles?: string) =>
    docxToFountain(docxFile(body, styles ? { extra: { 'word/styles.xml': strToU8(styles) } } : {})).fountain;
  const actionLine = (fountain: string) => fountain.split('\n')[2];

  it.each([
    ['bold', runs(run('She '), run('runs', '<w:b/>'), run('.')), 'She **runs**.'],
    ['italic', runs(run('She '), run('runs', '<w:i/>'), run('.')), 'She *runs*.'],
    ['underline', runs(run('She '), run('runs', '<w:u w:val="single"/>'), run('.')), 'She _runs_.'],
    ['all three', runs(run('She '), run('runs', '<w:b/><w:i/><w:u w:val="double"/>'), run('.')), 'She _***runs***_.'],
    ['italic inside bold', runs(run('She ', '<w:b/>'), run('really', '<w:b/><w:i/>'), run(' runs', '<w:b/>'), run('.')), '**She *really* runs**.'],
    ['a run over several words', runs(run('She runs '), run('out of the door', '<w:b/>'), run('.')), 'She runs **out of the door**.'],
    ['bold switched off by "0"', runs(run('She runs', '<w:b w:val="0"/>'), run('.')), 'She runs.'],
    ['italic switched off by "false"', runs(run('She runs', '<w:i w:val="false"/>'), run('.')), 'She runs.'],
    ['underline switched off by "none"', runs(run('She runs', '<w:u w:val="none"/>'), run('.')), 'She runs.'],
    ['a run of blanks in bold', runs(run('She'), run(' ', '<w:b/>'), run('runs.')), 'She runs.'],
    ['a bold run ending in a blank', runs(run('She ', '<w:b/>'), run('runs.')), '**She** runs.'],
    ['action forced with its mark', runs(run('!LOUD NOISE', '<w:b/>')), '!**LOUD NOISE**'],
    ['literal asterisks and underscores', runs(run('A *star* and snake_case, '), run('bold', '<w:b/>'), run('.')), 'A \\*star\\* and snake\\_case, **bold**.'],
  ])('%s', (_name, paragraph, line) => {
    expect(actionLine(fountainOf(scene(paragraph)))).toBe(line);
  });

  it('reads as marked text, the words unchanged, and no heading, cue or transition carries marks', () => {
    const bold = '<w:b/><w:u w:val="single"/>';
    const body = [
      runs(run('INT. KITCHEN - NIGHT', bold)),
      runs(run('Mara '), run('stops', '<w:i/>'), run('.')),
      runs(run('MARA', bold)),
      runs(run('(quietly)', '<w:i/>')),
      runs(run('Where '), run('were', '<w:b/>'), run(' you?')),
      runs(run('CUT TO:', bold)),
      runs(run('EXT. YARD - DAY', bold)),
      runs(run('Ben waits.', '<w:b/>')),
    ].join('');
    const fountain = fountainOf(body);
    expect(readingOf(fountain)).toEqual([
      'scene_heading: INT. KITCHEN - NIGHT',
      'action: Mara *stops*.',
      'MARA: (*quietly*) | Where **were** you?',
      'transition: CUT TO:',
      'scene_heading: EXT. YARD - DAY',
      'action: **Ben waits.**',
    ]);
    expect(stripMarkup(fountain)).toBe(stripMarkup(fountainOf(body.replace(/<w:rPr>.*?<\/w:rPr>/g, ''))));
  });

  it('are kept in a document read as plain text, never on a line that could read as a cue', () => {
    const body = [
      runs(run('Dear '), run('Ann', '<w:b/>'), run(',')),
      '<w:p/>',
      `<w:p>${run('Thank you for the ')}${run('flowers', '<w:i/>')}${run('.')}<w:r><w:br/></w:r>${run('They are ')}${run('lovely', '<w:u w:val="single"/>')}${run('.')}</w:p>`,
      '<w:p/>',
      `<w:p>${run('BEN', '<w:b/>')}<w:r><w:br/></w:r>${run('Truly ', '<w:i/>')}${run('yours, 5 * 3.')}</w:p>`,
    ].join('');
    expect(docxToFountain(docxFile(body))).toEqual({
      fountain: 'Dear **Ann**,\n\nThank you for the *flowers*.\nThey are _lovely_.\n\nBEN\n*Truly* yours, 5 \\* 3.\n',
      summary: null,
      mode: 'plain',
    });
  });

  it('closes every mark within its line: bold carried through a speech, italic over a line break', () => {
    const body = [
      para('INT. KITCHEN - NIGHT'),
      runs(run('First line'), '<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve"> goes on</w:t><w:br/><w:t>and on</w:t></w:r>'),
      para('MARA'),
      runs(run('Where '), run('were you', '<w:b/>')),
      runs(run('(beat)', '<w:b/>')),
      runs(run('Tell me.', '<w:b/>')),
      para('EXT. YARD - DAY'),
    ].join('');
    expect(fountainOf(body)).toBe('INT. KITCHEN - NIGHT\n\nFirst line *goes on and on*\n\nMARA\nWhere **were you**\n(**beat**)\n**Tell me.**\n\nEXT. YARD - DAY\n');
  });

  it('come from the styles: the paragraph style and a character style, the run winning over them', () => {
    const styles =
      '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      '<w:style w:type="paragraph" w:styleId="Loud"><w:rPr><w:b/></w:rPr></w:style>' +
      '<w:style w:type="paragraph" w:styleId="Louder"><w:basedOn w:val="Loud"/></w:style>' +
      '<w:style w:type="character" w:styleId="Stress"><w:rPr><w:i/></w:rPr></w:style>' +
      '</w:styles>';
    const body = scene(
      `<w:p><w:pPr><w:pStyle w:val="Louder"/></w:pPr>${run('All ')}${run('of', '<w:rStyle w:val="Stress"/>')}${run(' it', '<w:b w:val="0"/>')}</w:p>`,
    );
    expect(actionLine(fountainOf(body, styles))).toBe('**All *of*** it');
  });
});

describe('chunks a document embeds whole', () => {
  const relationships = (targets: Record<string, string>) =>
    strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        Object.entries(targets)
          .map(([id, target]) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk" Target="${target}"/>`)
          .join('') +
        '</Relationships>',
    );
  const chunk = (id: string) => `<w:altChunk r:id="${id}"/>`;
  /** A script whose second scene is the chunk, between two scenes of its own. */
  const around = (target: string, data: Uint8Array) =>
    docxFile(para('INT. HALL - NIGHT') + para('Mara waits.') + chunk('rId9') + para('INT. KITCHEN - DAY') + para('Ben sits.'), {
      extra: { 'word/_rels/document.xml.rels': relationships({ rId9: target }), [`word/${target}`]: data },
    });
  const archive = (html: string) =>
    strToU8(
      'MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary="----=_NextPart"\r\n\r\n------=_NextPart\r\n' +
        'Content-Type: text/html; charset="utf-8"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n' +
        html.replace(/=/g, '=3D') +
        '\r\n------=_NextPart--\r\n',
    );
  const scene = ['scene_heading: EXT. YARD - DAY', 'action: Ben digs.', 'BEN: Nearly there.'];

  it.each<[string, string, Uint8Array]>([
    ['another Word document', 'inner.docx', docxFile(para('EXT. YARD - DAY') + para('Ben digs.') + para('BEN') + para('Nearly there.'))],
    ['a web page', 'page.htm', strToU8('<html><head><title>Draft</title><style>p{}</style></head><body><p>EXT. YARD - DAY</p><div>Ben digs.</div><p>BEN</p><p>Nearly&nbsp;there.</p></body></html>')],
    ['a saved web archive', 'page.mht', archive('<html><body><p style="margin:0">EXT. YARD - DAY</p><p>Ben digs.</p><p>BEN</p><p>Nearly there.</p></body></html>')],
    ['plain text', 'scene.txt', strToU8('EXT. YARD - DAY\r\n\r\nBen digs.\r\n\r\nBEN\r\nNearly there.\r\n')],
    ['rich text', 'scene.rtf', strToU8('{\\rtf1\\ansi{\\fonttbl{\\f0 Courier;}}{\\*\\generator Writer;}\\f0 EXT. YARD - DAY\\par Ben digs.\\par BEN\\par Nearly there.\\par}')],
  ])('bring in the text of %s where the chunk stands', (_, target, data) => {
    const result = docxToFountain(around(target, data));
    expect(readingOf(result.fountain)).toEqual(['scene_heading: INT. HALL - NIGHT', 'action: Mara waits.', ...scene, 'scene_heading: INT. KITCHEN - DAY', 'action: Ben sits.']);
    expect(result.unread).toBeUndefined();
  });

  it.each<[string, string, Uint8Array]>([
    [
      'a web page, by its elements and its styles',
      'page.htm',
      strToU8(
        '<html><body><p>EXT. YARD - DAY</p><p>Ben digs <b>deep</b>, <i>deeper</i>, <span style="font-weight:700;font-style:italic">deepest</span>.</p>' +
          '<p>BEN</p><p><u>Nearly</u> <strong>there</strong>&nbsp;<em>now</em>.</p></body></html>',
      ),
    ],
    ['rich text, by its control words', 'scene.rtf', strToU8('{\\rtf1\\ansi EXT. YARD - DAY\\par Ben digs {\\b deep}, \\i deeper\\i0 , {\\b\\i deepest}.\\par BEN\\par \\ul Nearly\\ulnone  \\b there\\plain  {\\i now}.\\par}')],
  ])('keep the bold, italic and underline of %s', (_, target, data) => {
    expect(readingOf(docxToFountain(around(target, data)).fountain).slice(2, 5)).toEqual([
      'scene_heading: EXT. YARD - DAY',
      'action: Ben digs **deep**, *deeper*, ***deepest***.',
      'BEN: _Nearly_ **there** *now*.',
    ]);
  });

  it('keep an embedded document’s notes, lists and letters outside ASCII as it shows them', () => {
    const inner = docxFile(
      '<w:p><w:r><w:t>Café sign.</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>' + para('Step one.', '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>'),
      {
        extra: {
          'word/footnotes.xml': strToU8(`<w:footnotes ${'xmlns:w="w"'}><w:footnote w:id="1"><w:p><w:r><w:t>Painted by hand.</w:t></w:r></w:p></w:footnote></w:footnotes>`),
          'word/numbering.xml': strToU8(
            '<w:numbering xmlns:w="w"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>',
          ),
        },
      },
    );
    // The outer document's own footnote 1 is another note: the embedded one's id must not name it.
    const bytes = docxFile('<w:p><w:r><w:t>Outer line.</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>' + chunk('rId9'), {
      extra: {
        'word/_rels/document.xml.rels': relationships({ rId9: 'inner.docx' }),
        'word/inner.docx': inner,
        'word/footnotes.xml': strToU8('<w:footnotes xmlns:w="w"><w:footnote w:id="1"><w:p><w:r><w:t>Outer note.</w:t></w:r></w:p></w:footnote></w:footnotes>'),
      },
    });
    expect(docxToFountain(bytes).fountain.trim().split('\n')).toEqual(['Outer line.', 'Café sign.', '1. Step one.', '', '[[Outer note.]]', '', '[[Painted by hand.]]']);
  });

  it('name a date or page count the writer saw that the file keeps no text for', () => {
    const empty = (instruction: string) =>
      `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">${instruction}</w:instrText></w:r>` +
      '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>';
    const body = para('INT. HALL - NIGHT') + `<w:p><w:r><w:t xml:space="preserve">Draft of </w:t></w:r>${empty(' DATE \\@ "MMMM d, yyyy" ')}</w:p>` + `<w:p><w:r><w:t xml:space="preserve">Pages: </w:t></w:r>${empty(' NUMPAGES ')}</w:p>`;
    const result = docxToFountain(docxFile(body));
    expect(result.unread).toBe(
      'Part of this Word document could not be read (a date field kept without its date, a page count kept without its number), so its text is not in the script.',
    );
    expect(docxToFountain(docxFile(para('INT. HALL - NIGHT') + para('Mara waits.'))).unread).toBeUndefined();
  });

  it('name the text boxes and word art a header or footer sets over every page, and nothing else of them', () => {
    const rels = (targets: Record<string, [string, string]>) =>
      strToU8(
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          Object.entries(targets)
            .map(([id, [kind, target]]) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${kind}" Target="${target}"/>`)
            .join('') +
          '</Relationships>',
      );
    const box = (...lines: string[]) =>
      '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wps:txbx><w:txbxContent>' +
      lines.map((line) => para(line)).join('') +
      '</w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>' +
      lines.map((line) => para(line)).join('') +
      '</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>';
    const header = `<w:hdr xmlns:w="w">${para('THE LONG NIGHT - Blue')}<w:p>${box('CONFIDENTIAL', 'DRAFT &amp; NOT FOR SALE')}</w:p></w:hdr>`;
    const footer = '<w:ftr xmlns:w="w"><w:p><w:r><w:pict><v:shape><v:textpath style="font-family:Arial" string="SAMPLE"/></v:shape></w:pict></w:r></w:p></w:ftr>';
    const bytes = docxFile(para('INT. HALL - NIGHT') + para('Mara waits.') + '<w:sectPr><w:headerReference r:id="rId7"/><w:footerReference r:id="rId8"/></w:sectPr>', {
      extra: {
        'word/_rels/document.xml.rels': rels({ rId7: ['header', 'header1.xml'], rId8: ['footer', 'footer1.xml'] }),
        'word/header1.xml': strToU8(header),
        'word/footer1.xml': strToU8(footer),
      },
    });
    const result = docxToFountain(bytes);
    expect(readingOf(result.fountain)).toEqual(['scene_heading: INT. HALL - NIGHT', 'action: Mara waits.']);
    expect(result.unread).toBe('Text set over the pages from their header or footer, as a watermark is (\u201CCONFIDENTIAL DRAFT & NOT FOR SALE\u201D, \u201CSAMPLE\u201D), was left out.');
    const plainHeader = docxFile(para('INT. HALL - NIGHT') + para('Mara waits.'), {
      extra: { 'word/_rels/document.xml.rels': rels({ rId7: ['header', 'header1.xml'] }), 'word/header1.xml': strToU8(`<w:hdr xmlns:w="w">${para('THE LONG NIGHT')}</w:hdr>`) },
    });
    expect(docxToFountain(plainHeader).unread).toBeUndefined();
  });

  it('name what could not be read, and a document of nothing else is unreadable, not empty', () => {
    const result = docxToFountain(around('scene.docx', strToU8('not an archive')));
    expect(readingOf(result.fountain)).toEqual(['scene_heading: INT. HALL - NIGHT', 'action: Mara waits.', 'scene_heading: INT. KITCHEN - DAY', 'action: Ben sits.']);
    expect(result.unread).toBe('Part of this Word document could not be read (an embedded Word document), so its text is not in the script.');
    const only = docxFile(chunk('rId9') + chunk('rId8'), { extra: { 'word/_rels/document.xml.rels': relationships({ rId9: 'form.xml' }) } });
    expect(failureOf(() => docxToFountain(only))).toMatchObject({ message: 'Part of this Word document could not be read (an embedded file), so its text is not in the script.' });
  });
});

describe('chunks past what a document may hold', () => {
  it('are unpacked once the bound is reached no more, and named as unread', () => {
    const rel = '<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk" Target="big.txt"/></Relationships>';
    const bytes = docxFile(para('x'), { extra: { 'word/_rels/document.xml.rels': strToU8(rel), 'word/big.txt': strToU8('Rain falls. '.repeat(800_000)) } });
    const unread: string[] = [];
    const chunks = embeddedChunks(bytes, 'word/_rels/document.xml.rels', 0, unread, () => ({ paragraphs: [], notes: NO_NOTES }));
    expect([1, 2, 3].map(() => chunks('rId1').length)).toEqual([1, 0, 0]);
    expect(unread).toEqual(['an embedded text file', 'an embedded text file']);
  });
});

describe('text boxes', () => {
  it('read a box drawn two ways once: its first way, not a second choice or the fallback', () => {
    const boxed = (text: string) => `<w:drawing><wps:txbx><w:txbxContent>${para(text)}</w:txbxContent></wps:txbx></w:drawing>`;
    const xml = documentXml(
      para('Before.') +
        `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps">${boxed('THE END')}</mc:Choice><mc:Choice Requires="wp14">${boxed('THE END')}</mc:Choice>` +
        `<mc:Fallback><w:pict><v:textbox><w:txbxContent>${para('THE END')}</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>` +
        para('After.'),
    );
    expect(texts(parseDocumentXml(xml))).toEqual(['Before.', '', 'THE END', 'After.']);
  });
});

describe('a script laid out in a table', () => {
  const cell = (...paragraphs: string[]) => `<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>${paragraphs.length > 0 ? paragraphs.join('') : '<w:p/>'}</w:tc>`;
  const across = (...paragraphs: string[]) => `<w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr>${paragraphs.join('')}</w:tc>`;
  const row = (...cells: string[]) => `<w:tr>${cells.join('')}</w:tr>`;
  const table = (...rows: string[]) => `<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="6000"/></w:tblGrid>${rows.join('')}</w:tbl>`;

  it('reads each row as the writer sees it: a name beside its speech, every paragraph of the speech’s cell in it', () => {
    const body =
      para('INT. KITCHEN - DAY') +
      table(
        row(across(para('Mara pours coffee. The radio plays.'))),
        row(cell(para('MARA'), para('(tired)')), cell(para('Is it late?'))),
        row(cell(), cell(para('Ben sits down.'))),
        row(cell(para('BEN')), cell(para('Not yet.'), para('Sit with me.'))),
        row(across(para('EXT. GARDEN - NIGHT'))),
        row(across(para('Rain.'))),
      );
    expect(readingOf(docxToFountain(docxFile(body)).fountain)).toEqual([
      'scene_heading: INT. KITCHEN - DAY',
      'action: Mara pours coffee. The radio plays.',
      'MARA: (tired) | Is it late?',
      'action: Ben sits down.',
      'BEN: Not yet.\nSit with me.',
      'scene_heading: EXT. GARDEN - NIGHT',
      'action: Rain.',
    ]);
  });

  it('gives each row its own id, and none to a paragraph outside a table', () => {
    const paragraphs = parseDocumentXml(documentXml(para('Before.') + table(row(cell(para('A')), cell(para('B'), para('C'))), row(cell(para('D')), cell())) + para('After.')));
    expect(paragraphs.map(({ text, row }) => [text, row])).toEqual([['Before.', undefined], ['A', 0], ['B', 0], ['C', 0], ['D', 1], ['', 1], ['After.', undefined]]);
  });
});
