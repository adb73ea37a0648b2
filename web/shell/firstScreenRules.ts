// Of a style sheet's text, the rules that can style an element of the first screen: a style rule
// one of whose selectors names only classes it draws, and what holds such rules. The page's build
// works them out once (vite.config.ts) and puts them in the page's entry, so the start only parses
// them.
// Plain text in, plain text out: the build runs it on the built style sheets, and the page served
// by the development server on its own sheets' text.

/** Stands in the built entry's code for the first screen's style text, which the build puts there. */
export const FIRST_SCREEN_STYLE_MARK = '__QW_FIRST_SCREEN_STYLE__';

/** Rules whose body is more rules, kept when one of those is. */
const GROUPING = /^@(media|supports|container|layer|scope|document|-moz-document)\b/i;
/** Font faces stay the document's: the first screen uses the page's loaded faces. */
const FONT_FACE = /^@font-face\b/i;
const CLASS_NAME = /\.(-?[_a-zA-Z][\w-]*)/g;

interface Rule {
  /** The selector list or the at-rule's prelude, as written. */
  prelude: string;
  /** What lies between the braces; null for a statement (`@import …;`). */
  body: string | null;
}

/** The end of a string or comment opening at `at`, or `at` itself when none opens there. */
function skipQuoted(css: string, at: number): number {
  const opening = css[at];
  if (opening === '/' && css[at + 1] === '*') {
    const end = css.indexOf('*/', at + 2);
    return end === -1 ? css.length : end + 2;
  }
  if (opening !== '"' && opening !== "'") return at;
  for (let i = at + 1; i < css.length; i++) {
    if (css[i] === '\\') i++;
    else if (css[i] === opening) return i + 1;
  }
  return css.length;
}

/** `text` without its comments, and with each string's contents left out too when `strings` is false. */
function plain(text: string, strings: boolean): string {
  let out = '';
  for (let at = 0; at < text.length; ) {
    const past = skipQuoted(text, at);
    if (past === at) {
      out += text[at++];
      continue;
    }
    if (text[at] !== '/') out += strings ? text.slice(at, past) : '""';
    at = past;
  }
  return out;
}

/** The rules at the top level of `css`, in order; a rule left open at the end is dropped. */
function topLevelRules(css: string): Rule[] {
  const rules: Rule[] = [];
  let start = 0;
  let depth = 0;
  let bodyStart = 0;
  for (let at = 0; at < css.length; ) {
    const past = skipQuoted(css, at);
    if (past !== at) {
      at = past;
      continue;
    }
    const character = css[at];
    if (character === '{') {
      if (depth === 0) bodyStart = at + 1;
      depth++;
    } else if (character === '}') {
      depth--;
      if (depth === 0) {
        rules.push({ prelude: plain(css.slice(start, bodyStart - 1), true).trim(), body: css.slice(bodyStart, at) });
        start = at + 1;
      } else if (depth < 0) {
        depth = 0;
        start = at + 1;
      }
    } else if (character === ';' && depth === 0) {
      const prelude = plain(css.slice(start, at), true).trim();
      if (prelude !== '') rules.push({ prelude, body: null });
      start = at + 1;
    }
    at++;
  }
  return rules;
}

/** The selectors of a list, split at its commas but not at those inside brackets or strings. */
function selectorAlternatives(list: string): string[] {
  const alternatives: string[] = [];
  let depth = 0;
  let start = 0;
  for (let at = 0; at < list.length; at++) {
    const past = skipQuoted(list, at);
    if (past !== at) {
      at = past - 1;
      continue;
    }
    const character = list[at];
    if (character === '(' || character === '[') depth++;
    else if (character === ')' || character === ']') depth--;
    else if (character === ',' && depth === 0) {
      alternatives.push(list.slice(start, at));
      start = at + 1;
    }
  }
  alternatives.push(list.slice(start));
  return alternatives;
}

/** Whether one of the selectors names only drawn classes (a class named in a quoted value is none). */
function stylesDrawn(selectors: string, drawn: ReadonlySet<string>): boolean {
  return selectorAlternatives(plain(selectors, false)).some((selector) =>
    Array.from(selector.matchAll(CLASS_NAME)).every(([, name]) => drawn.has(name)),
  );
}

function keptRules(css: string, drawn: ReadonlySet<string>): string[] {
  const kept: string[] = [];
  for (const { prelude, body } of topLevelRules(css)) {
    if (body === null) {
      kept.push(`${prelude};`);
    } else if (prelude.startsWith('@')) {
      if (FONT_FACE.test(prelude)) continue;
      if (!GROUPING.test(prelude)) {
        kept.push(`${prelude}{${body}}`);
        continue;
      }
      const inner = keptRules(body, drawn);
      if (inner.length > 0) kept.push(`${prelude}{${inner.join('')}}`);
    } else if (stylesDrawn(prelude, drawn)) {
      kept.push(`${prelude}{${body}}`);
    }
  }
  return kept;
}

/**
 * The rules of `css` that can style an element wearing only classes of `drawn`, in their order:
 * the rest would be parsed and matched for nothing. A rule of no class at all (`button`, `:root`)
 * is kept; font faces are left out.
 */
export function firstScreenRules(css: string, drawn: ReadonlySet<string>): string {
  return keptRules(css, drawn).join('\n');
}
