import { strToU8, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';

import { readDocumentXml } from './docxArchive';
import { NestingWatch } from './nestingBound';

const nested = (depth: number, inner = '') => '<a>'.repeat(depth) + inner + '</a>'.repeat(depth);

/** Whether the whole text stays within `limit`, given in pieces of `size` bytes. */
function within(text: string, limit: number, size = text.length): boolean {
  const bytes = strToU8(text);
  const watch = new NestingWatch(limit);
  for (let at = 0; at < bytes.length; at += size) {
    if (!watch.push(bytes.subarray(at, at + size))) return false;
  }
  return true;
}

describe('nesting watched as a part is read', () => {
  it.each([
    ['nested to the bound', nested(4), true],
    ['nested one past it', nested(5), false],
    ['many elements side by side', '<r>' + '<a><b/></a>'.repeat(1000) + '</r>', true],
    ['empty elements do not nest', '<a>'.repeat(3) + '<b/><c x="1" />'.repeat(10) + '</a>'.repeat(3), true],
    ['a ">" or "/" inside an attribute value', '<a>'.repeat(3) + '<b x="a/>b" y=\'/\'><c/></b>' + '</a>'.repeat(3), true],
    ['an empty element at the bound with a ">" in its value', '<a>'.repeat(4) + '<b x="a>b"/>' + '</a>'.repeat(4), true],
    ['markup inside a comment, a section or an instruction', `<?xml version="1.0"?><a><!-- ${nested(9)} --><![CDATA[${'<a>'.repeat(9)}]]><?pi <a><a><a> ?></a>`, true],
    ['a declaration before the root', `<!DOCTYPE a><a>${nested(3)}</a>`, true],
    ['past the bound after a comment', `<!-- <a> -->${nested(5)}`, false],
  ])('%s', (_, text, fits) => {
    expect(within(text, 4)).toBe(fits);
    // Split anywhere, even inside a tag or a comment's end, it reads the same.
    expect(within(text, 4, 1)).toBe(fits);
    expect(within(text, 4, 3)).toBe(fits);
  });
});

describe("a Word part's nesting", () => {
  const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
  const word = (body: string) =>
    zipSync({
      '[Content_Types].xml': strToU8('<Types/>'),
      'word/document.xml': strToU8(`<?xml version="1.0"?><w:document ${W}><w:body>${body}</w:body></w:document>`),
    });
  const heading = '<w:p><w:r><w:t>INT. GARAGE - NIGHT</w:t></w:r></w:p>';

  // Inflated whole first, a part nested a million deep held the import for seconds.
  it('is refused as soon as the part nests past what its reader reads', () => {
    const depth = 100_000;
    const bytes = word('<w:sdt><w:sdtContent>'.repeat(depth) + heading + '</w:sdtContent></w:sdt>'.repeat(depth));
    expect(() => readDocumentXml(bytes)).toThrow('The document is nested too deep.');
  });

  it('is read whole when it stays within it', () => {
    const depth = 1000;
    const body = '<w:sdt><w:sdtContent>'.repeat(depth / 2) + heading + '</w:sdtContent></w:sdt>'.repeat(depth / 2);
    expect(readDocumentXml(word(body))).toContain('INT. GARAGE - NIGHT');
  });
});
