import { zlibSync } from 'fflate';
import { describe, expect, it } from 'vitest';

import { hasOversizedStream } from './pdfStreamBound';

const MiB = 2 ** 20;
const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** A PDF's bytes around one stream object with `dictionary` and `data`, after a page object. */
function pdfWith(dictionary: string, data: Uint8Array): Uint8Array {
  const head = latin1(`%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n2 0 obj\n${dictionary}\nstream\n`);
  const tail = latin1('\nendstream\nendobj\n%%EOF\n');
  const bytes = new Uint8Array(head.length + data.length + tail.length);
  bytes.set(head);
  bytes.set(data, head.length);
  bytes.set(tail, head.length + data.length);
  return bytes;
}

const spaces = (size: number) => zlibSync(new Uint8Array(size).fill(32));

describe('a PDF stream inflated with a bound', () => {
  it.each([
    ['a compressed stream past the bound', `<< /Length 9 /Filter /FlateDecode >>`, spaces(2 * MiB), true],
    ['the same within the bound', `<< /Length 9 /Filter /FlateDecode >>`, spaces(MiB / 2), false],
    ['past the bound under a length kept elsewhere', `<< /Length 3 0 R /Filter [/FlateDecode] >>`, spaces(2 * MiB), true],
    ['an image past the bound', `<< /Type /XObject /Subtype /Image /Filter /FlateDecode >>`, spaces(2 * MiB), false],
    ['a stream not compressed', `<< /Length 9 >>`, new Uint8Array(2 * MiB).fill(32), false],
    ['data that is not what its filter says', `<< /Filter /FlateDecode >>`, latin1('not deflate data at all'), false],
  ])('%s', (_, dictionary, data, oversized) => {
    expect(hasOversizedStream(pdfWith(dictionary, data), MiB)).toBe(oversized);
  });
});
