import { describe, expect, it } from 'vitest';
import { LONG_STRING, parseLongAnswer } from './longAnswer';

const now = async () => undefined;
const bytes = (text: string) => new TextEncoder().encode(text);

/** A text of about `length` characters in which every kind of escape falls on every cut sooner or later. */
function escapeHeavy(length: number): string {
  const parts = ['INT. HOUSE - DAY\n', 'She says "no"\\maybe\r\n', '\t\u0001\u001f', 'café ', '😀', '\u2028', '/'];
  let text = '';
  for (let at = 0; text.length < length; at++) text += parts[at % parts.length] + 'x'.repeat(at % 7);
  return text;
}

describe('parseLongAnswer', () => {
  it.each([
    ['a short answer', { kind: 'none' }],
    ['a long script among other fields', { kind: 'opened', path: '/a "b"', contents: escapeHeavy(3 * LONG_STRING), modifiedMs: 12 }],
    ['two long values and a nested one', { a: escapeHeavy(LONG_STRING + 5), b: [{ c: escapeHeavy(2 * LONG_STRING + 77) }], d: 'short' }],
    ['one huge line without escapes', { contents: 'word '.repeat(LONG_STRING) }],
    ['a long value of unicode escapes only', { contents: '\u0001'.repeat(LONG_STRING) }],
    ['a long value of backslashes only', { contents: '\\'.repeat(LONG_STRING + 3) }],
    ['a script that starts with a byte order mark', { contents: '\uFEFF' + escapeHeavy(LONG_STRING + 9) }],
    ['characters of several bytes only', { contents: 'é😀€'.repeat(LONG_STRING / 3) }],
  ])('reads %s exactly as JSON.parse does', async (_name, value) => {
    const text = JSON.stringify(value);
    expect(await parseLongAnswer(bytes(text), { pause: now, stepMs: 0 })).toEqual(JSON.parse(text));
  });

  it('reads escapes written as \\u sequences across every cut', async () => {
    const text = '{"contents":"' + '\\u00e9\\n\\"'.repeat(LONG_STRING / 4) + '"}';
    expect(await parseLongAnswer(bytes(text), { pause: now, stepMs: 0 })).toEqual(JSON.parse(text));
  });

  it('gives way between slices of a long value', async () => {
    let pauses = 0;
    await parseLongAnswer(bytes(JSON.stringify({ contents: escapeHeavy(4 * LONG_STRING) })), {
      pause: async () => void pauses++,
      stepMs: 0,
    });
    expect(pauses).toBeGreaterThanOrEqual(3);
  });

  it('throws on a text that is not JSON, as JSON.parse does', async () => {
    await expect(parseLongAnswer(bytes('{"contents":"' + 'x'.repeat(LONG_STRING + 1) + '"'))).rejects.toThrow(SyntaxError);
    await expect(parseLongAnswer(bytes('not json'))).rejects.toThrow(SyntaxError);
  });
});
