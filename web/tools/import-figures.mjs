#!/usr/bin/env node
// Runs the import measure (importFigures.ts) under the page's own build tool, without a build.
// Usage, from web/: node tools/import-figures.mjs <folder> [--own] [--detail] [--show] [--only <name>] [--word <out>]
//   <folder>   .fountain sources beside the .pdf, .fdx or .docx files made from them; a .fdx without
//              a source is set against its own paragraphs' types ("fdx (own)")
//   --own      also export every source with the program's PDF and Final Draft exports and read them back
//   --detail   list the headings, cues and words each import lost or added
//   --only     only the scripts whose name holds this text
//   --show     print each import's text
//   --word     also write every source as a Word file each common way (into <out>/<way>/, beside
//              a copy of the source) and read those back, and as its own text typed into plain
//              paragraphs, a line each, with its blank lines (text-lines) or without (text-dense)
// Columns: headings and cues of the source found again in the import; the source's words, those of
// them the file itself lacks (left out by the program that made it), the import's words; source words
// the file holds but the import lost; words the import added; words that came back in an element of
// another kind (kinds: title, heading, action, cue, parenthetical, dialogue, transition, centered,
// lyrics, note, section; a title-page word under another key than the source's, "title (source)>
// title (contact)"); words found in both but out of the source's order (a title page's keyed entries
// print where their keys put them, so each is counted within itself). "whole" marks a file
// whose headings and cues all came back with no word lost, moved to another kind or out of order.
import { runPageTool } from './runPageTool.mjs';

await runPageTool('/tools/importFigures.ts', process.argv.slice(2));
