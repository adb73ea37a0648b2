import { describe, expect, it } from 'vitest';
import { decodeXmlEntities, decodeXmlText } from './xmlEntities';

describe('XML references', () => {
  // [text, lenient (Word), strict (Final Draft)]
  it.each<[string, string, string | null]>([
    ['plain', 'plain', 'plain'],
    ['&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;', '<a> "b" \'c\' &', '<a> "b" \'c\' &'],
    ['&#x1F600; &#233; &#xe9;', '😀 é é', '😀 é é'],
    // A decoded "&" starts nothing: one pass, not one per kind of reference.
    ['&#38;lt; &amp;amp; &#x26;#65;', '&lt; &amp; &#65;', '&lt; &amp; &#65;'],
    ['a & b', 'a & b', null],
    ['&nbsp;', '&nbsp;', null],
    ['&#0; &#1;', '\u0000 \u0001', null],
    ['&#x110000;', '&#x110000;', null],
    ['&#65', '&#65', null],
  ])('%j', (text, lenient, strict) => {
    expect(decodeXmlEntities(text)).toBe(lenient);
    expect(decodeXmlText(text)).toBe(strict);
  });
});
