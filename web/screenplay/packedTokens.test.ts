import { describe, expect, it } from 'vitest';
import { createDerivationHandler, transferables, type DerivationReply } from './derivationProtocol';
import { packTokens, unpackTokens } from './packedTokens';
import { parseScript, readViewLayout } from './scriptDerivation';
import { longScript } from './testing/longScript';
import type { ScriptToken } from './tokenTypes';
import { unpackPages } from './pages/packedPages';
import { plainReadPages } from './pages/testing/readPages';

/** Each token's fields in order, so a field out of place shows. */
const fieldsInOrder = (tokens: readonly ScriptToken[]) => tokens.map((token) => Object.entries(token));

describe('packed tokens', () => {
  it.each([
    ['a long script with every element kind and a title page', longScript(30)],
    ['no text', ''],
    ['other scripts, accents and emoji in headings, dual dialogue, sections', 'Title: Café 😀\nAuthor: Ana\n\n# Act\n\nINT. CAFÉ 😀 – DAY #7A#\n\nBOB\nHi.\n\nANN ^\nHey.\n\n> THE END <\n\n===\n\n/* gone */'],
  ])('unpack to the very tokens packed, field order included: %s', (_, text) => {
    const { tokens } = parseScript(text);
    const again = unpackTokens(structuredClone(packTokens(tokens)));
    expect(again).toStrictEqual(tokens);
    expect(fieldsInOrder(again)).toEqual(fieldsInOrder(tokens));
  });

  it('keep values of every kind: flags, undefined, null, fractions, large numbers, objects, a lone surrogate', () => {
    const odd = [
      { type: 'action', text: 'half a pair \uD83D, then more' },
      { type: 'action', text: 'A', is_title: false, depth: 1.5 },
      { type: 'action', text: undefined, scene_no: 2 ** 40 },
      { type: 'section', depth: -0, dual: 'left', text: '' },
      { type: 'title', is_title: true, text: 'Nothing but' },
      { type: 'note', text: null, transition: { nested: [1] } },
    ] as unknown as ScriptToken[];
    expect(unpackTokens(packTokens(odd))).toStrictEqual(odd);
    expect(Object.is(unpackTokens(packTokens(odd))[3].depth, -0)).toBe(true);
  });
});

/** Every string inside a value, however deep. */
function stringsIn(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return [];
  return Object.values(value).flatMap(stringsIn);
}

describe('the tokens the worker sends', () => {
  it('cross as blocks of bytes handed over: the page never reads in their text as a string', () => {
    const replies: DerivationReply[] = [];
    createDerivationHandler((reply) => replies.push(reply))({ kind: 'derive', id: 1, text: longScript(30) });
    const reply = replies.find((each) => each.kind === 'tokens');
    if (reply?.kind !== 'tokens') throw new Error('no tokens');
    expect(Math.max(...stringsIn(reply).map((text) => text.length))).toBeLessThan(100);
    expect(transferables(reply)).toContain(reply.tokens.strings.buffer);
  });

  it('come back to it for the read view’s pages, which equal those of the parse', () => {
    const replies: DerivationReply[] = [];
    const handle = createDerivationHandler((reply) => replies.push(structuredClone(reply)), { pagesPerReply: 1000 });
    const text = longScript(4);
    handle({ kind: 'derive', id: 1, text });
    const derived = replies.find((reply) => reply.kind === 'tokens');
    if (derived?.kind !== 'tokens') throw new Error('no tokens');
    // A worker that keeps nothing: a fresh handler lays the pages out from the tokens alone.
    const fresh = createDerivationHandler((reply) => replies.push(reply), { pagesPerReply: 1000 });
    fresh({ kind: 'layout', id: 2, tokens: derived.tokens });
    const pages = replies.flatMap((reply) => (reply.kind === 'pages' && reply.id === 2 ? unpackPages(reply.pages) : []));
    expect(plainReadPages({ pages, pageCount: 0 })).toEqual(plainReadPages({ pages: readViewLayout(parseScript(text).tokens).pages, pageCount: 0 }));
  });
});
