// The first screen's rules are picked from the page's style sheets as text: what can style an
// element wearing only the drawn classes is kept, whole and in order, and nothing else.
import { describe, expect, it } from 'vitest';
import { firstScreenRules } from './firstScreenRules';

const DRAWN = new Set(['cm-line', 'cm-action', 'writer-pane__tab']);

describe('firstScreenRules', () => {
  it.each([
    ['a rule naming drawn classes only', '.cm-line.cm-action{color:red}', '.cm-line.cm-action{color:red}'],
    ['a rule naming a class not drawn', '.cm-line.cm-dialogue{color:red}', ''],
    ['a list with one drawn alternative, whole', '.writer-menu__row,.writer-pane__tab{padding:1px}', '.writer-menu__row,.writer-pane__tab{padding:1px}'],
    ['commas inside brackets do not split the list', ':is(.cm-line,.other) .x,.nope{a:b}', ''],
    ['a rule of no class', 'button{font:inherit}:root{--ink:#111}', 'button{font:inherit}\n:root{--ink:#111}'],
    ['font faces stay the document\'s', '@font-face{font-family:X;src:url(x.ttf)}.cm-line{a:b}', '.cm-line{a:b}'],
    ['a media rule keeps only its drawn rules', '@media (width>=768px){.cm-line{a:b}.writer-help{c:d}}', '@media (width>=768px){.cm-line{a:b}}'],
    ['a media rule with none is left out', '@container x (width<=36rem){.cm-dialogue{a:b}}', ''],
    ['other at-rules stay whole', '@keyframes blink{0%{opacity:0}to{opacity:1}}@import url(a.css);', '@keyframes blink{0%{opacity:0}to{opacity:1}}\n@import url(a.css);'],
    ['braces, commas and dots in strings and comments', '/* .x{ */.cm-line::after{content:"}.y,"}[data-a=".b,c"]{a:b}.cm-line[data-a=","],.no{e:f}', '.cm-line::after{content:"}.y,"}\n[data-a=".b,c"]{a:b}\n.cm-line[data-a=","],.no{e:f}'],
    ['an unclosed rule at the end is dropped', '.cm-line{a:b}.cm-action{c:d', '.cm-line{a:b}'],
  ])('%s', (_, css, kept) => {
    expect(firstScreenRules(css, DRAWN)).toBe(kept);
  });
});
