// The engine keeps each script's text for the page's life, at one byte a character only while every
// character fits in one: a single "…" in a chunk doubles the memory its text takes. Characters past
// ASCII are written as escapes, which strings, template literals and regular expressions read as the
// same character. A tagged template's raw text would change, so a chunk with one there stops the
// build, as does a chunk the escapes leave unreadable (a name with a character past the first plane).
import type { Plugin } from 'vite';

const PAST_ASCII = /[^\0-\x7f]/g;
const HAS_PAST_ASCII = /[^\0-\x7f]/;

/** Whether a tagged template anywhere under `node` has a character past ASCII in its raw text. */
function rawTextPastAscii(node: unknown): boolean {
  if (!node || typeof node !== 'object') return false;
  if (Array.isArray(node)) return node.some(rawTextPastAscii);
  const record = node as { type?: string; quasi?: { quasis: { value: { raw: string } }[] } };
  if (record.type === 'TaggedTemplateExpression' && record.quasi?.quasis.some((part) => HAS_PAST_ASCII.test(part.value.raw))) {
    return true;
  }
  return Object.values(record).some(rawTextPastAscii);
}

/** `code` with every character past ASCII escaped; throws where that would change what it means. */
export function asciiScript(code: string, parse: (code: string) => unknown, name: string): string {
  if (!HAS_PAST_ASCII.test(code)) return code;
  if (rawTextPastAscii(parse(code))) throw new Error(`${name}: a tagged template's raw text holds a character past ASCII`);
  const escaped = code.replace(PAST_ASCII, (character) => `\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`);
  try {
    parse(escaped);
  } catch (error) {
    throw new Error(`${name}: unreadable with its characters past ASCII escaped: ${String(error)}`);
  }
  return escaped;
}

export function asciiScripts(): Plugin {
  return {
    name: 'ascii-scripts',
    apply: 'build',
    // After minifying, which writes escaped characters back as themselves.
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type === 'chunk') chunk.code = asciiScript(chunk.code, (code) => this.parse(code), chunk.fileName);
      }
    },
  };
}
