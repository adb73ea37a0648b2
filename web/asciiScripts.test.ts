import { parseAst } from 'vite';
import { describe, expect, it } from 'vitest';
import { asciiScript } from './asciiScripts';

const parse = (code: string) => parseAst(code);
/** What a script's expression evaluates to. */
const run = (code: string): unknown => new Function(`return ${code}`)();

describe('asciiScript', () => {
  it.each([
    ['a string', '"Saving…"'],
    ['a template literal with a substitution', '`Importing ${"x"}… • ×`'],
    ['a regular expression', '/(\\d{2})[\'’]?s/.exec("the 80’s")[0]'],
    ['a regular expression in unicode mode, past the first plane', '/^[😀-😂]$/u.test("😁")'],
    ['a character class with a soft hyphen', '"co­op".replace(/­/g, "")'],
  ])('keeps %s meaning the same text', (_case, code) => {
    const escaped = asciiScript(code, parse, 'chunk.js');
    expect(escaped).toMatch(/^[\0-\x7f]*$/);
    expect(run(escaped)).toEqual(run(code));
  });

  it('leaves an ASCII script as it is', () => {
    expect(asciiScript('`plain`', parse, 'chunk.js')).toBe('`plain`');
  });

  it('stops where the escapes would change a tagged template or make a name unreadable', () => {
    expect(() => asciiScript('String.raw`a…b`', parse, 'chunk.js')).toThrow(/chunk\.js: a tagged template's raw text/);
    expect(() => asciiScript('var 𝒜 = 1;', parse, 'chunk.js')).toThrow(/chunk\.js: unreadable/);
  });
});
