import { describe, expect, it } from 'vitest';
import { compareFigures, fdxFigures, scriptFigures } from './scriptFigures';

const BODY = '\n\nINT. HALL - DAY\n\nMara waits.\n';
const compare = (source: string, imported: string) => compareFigures(scriptFigures(source + BODY), scriptFigures(imported + BODY));

describe('a title page set against its import', () => {
  it.each<[string, string, string, { kindChanges: string[]; outOfOrder: number }]>([
    [
      'keyed entries written in another order print in the same places: none out of order',
      'Title: Sunflower\nDate: 25/04/2020\nContact: pm@example.com\nSource: A contest',
      'Title: Sunflower\nSource: A contest\nDraft date: 25/04/2020\nContact: pm@example.com',
      { kindChanges: [], outOfOrder: 0 },
    ],
    [
      'a source come back under the contact is misplaced',
      'Title: Sunflower\nContact: pm@example.com\nSource: A contest',
      'Title: Sunflower\nContact:\n\tA contest\n\tpm@example.com',
      { kindChanges: ['a: title (source)>title (contact)', 'contest: title (source)>title (contact)'], outOfOrder: 0 },
    ],
    [
      'lines of one entry come back out of order',
      'Title: Sunflower\nContact:\n\tAnn Lee\n\tpm@example.com',
      'Title: Sunflower\nContact:\n\tpm@example.com\n\tAnn Lee',
      { kindChanges: [], outOfOrder: 2 },
    ],
  ])('%s', (_name, source, imported, expected) => {
    expect(compare(source, imported)).toMatchObject(expected);
  });

  it("takes a Final Draft file's title paragraphs as entries: keyed in another order, none is out of order", () => {
    const paragraph = (text: string, alignment: string) => `<Paragraph Alignment="${alignment}"><Text>${text}</Text></Paragraph>`;
    const fdx =
      '<FinalDraft><Content><Paragraph Type="Scene Heading"><Text>INT. HALL - DAY</Text></Paragraph></Content><TitlePage><Content>' +
      paragraph('Night', 'Center') +
      paragraph('Copyright (c) 2018', 'Left') +
      paragraph('2018-01-01', 'Left') +
      paragraph('ACME Productions', 'Left') +
      '</Content></TitlePage></FinalDraft>';
    const imported = scriptFigures('Title: Night\nDraft date: 2018-01-01\nContact: ACME Productions\nCopyright: Copyright (c) 2018\n\nINT. HALL - DAY\n');
    expect(compareFigures(fdxFigures(fdx), imported)).toMatchObject({ wordsLost: [], kindChanges: [], outOfOrder: 0 });
  });

  it('still counts the body out of order', () => {
    const source = scriptFigures('INT. HALL - DAY\n\nMara waits.\n\nBen sits.\n');
    const imported = scriptFigures('INT. HALL - DAY\n\nBen sits.\n\nMara waits.\n');
    expect(compareFigures(source, imported).outOfOrder).toBe(2);
  });
});
