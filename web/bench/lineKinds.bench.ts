// The editor's line kinds and scene numbers on the largest script the program opens (just under
// 16 MiB): opening, a key inside a line, a key in a cue with the typing suggestions' statistics,
// and Enter in the middle, against CodeMirror's own transaction on the same text as the yardstick. The script is the real scripts beside the
// checkout put end to end as often as fits (QW_REAL_SCRIPTS names another folder).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { EditorState, type Extension } from '@codemirror/state';
import { bench, describe } from 'vitest';
import { STEP_LINES, classificationStep, lineKindExtension, lineKindField } from '../editor/lineKinds';
import { classifyFrom } from '../editor/reclassify';
import { completionStatistics } from '../editor/typingCompletion';
import { screenplayLayoutExtension } from '../editor/screenplayLayout';

const LARGEST_BYTES = 16 * 1024 * 1024 - 64 * 1024;

function realScripts(): string {
  const root = path.resolve(__dirname, '../..');
  const folder =
    process.env.QW_REAL_SCRIPTS ??
    ['../shared/real-scripts', '../../shared/real-scripts'].map((p) => path.resolve(root, p)).find(existsSync);
  if (!folder) throw new Error('no real scripts beside the checkout: set QW_REAL_SCRIPTS');
  const names = readdirSync(folder).filter((name) => name.endsWith('.fountain')).sort();
  return names.map((name) => readFileSync(path.join(folder, name), 'utf8').replace(/\r\n?/g, '\n').trimEnd()).join('\n\n');
}

function largestScript(): string {
  const once = realScripts();
  const copies = Math.floor(LARGEST_BYTES / (Buffer.byteLength(once) + 2));
  return Array(copies).fill(once).join('\n\n') + '\n';
}

const text = largestScript();
const screenplay: Extension = [lineKindExtension(), screenplayLayoutExtension()];
/** The end of the first action line past the middle, where the writer is typing. */
function typingPlace(state: EditorState): number {
  for (let number = Math.floor(state.doc.lines / 2); ; number++) {
    const line = state.doc.line(number);
    if (/^[A-Z][a-z].*[a-z.]$/.test(line.text)) return line.to;
  }
}

/** The end of the first cue past the middle. */
function cuePlace(state: EditorState): number {
  for (let number = Math.floor(state.doc.lines / 2); ; number++) {
    const line = state.doc.line(number);
    if (/^[A-Z]{2,}$/.test(line.text) && state.doc.line(number - 1).text === '' && state.doc.line(number + 1).text !== '') return line.to;
  }
}

const bare = EditorState.create({ doc: text });
const middle = typingPlace(bare);
function classifiedWhole(state: EditorState): EditorState {
  for (let effect = classificationStep(state); effect; effect = classificationStep(state)) state = state.update({ effects: effect }).state;
  return state;
}

const opened = classifiedWhole(EditorState.create({ doc: text, selection: { anchor: middle }, extensions: screenplay }));
const cue = cuePlace(opened);
const atCue = opened.update({ selection: { anchor: cue } }).state;

const enter = (state: EditorState) =>
  state.update({ changes: { from: middle, insert: '\n' }, selection: { anchor: middle + 1 } }).state;
const key = (state: EditorState) =>
  state.update({ changes: { from: middle, insert: 'x' }, selection: { anchor: middle + 1 } }).state;
const options = { time: 0, iterations: 12, warmupIterations: 2 };

describe(`${opened.doc.lines} lines, ${text.length} characters`, () => {
  bench('open: the state with line kinds and scene numbers', () => {
    EditorState.create({ doc: text, extensions: screenplay }).field(lineKindField);
  }, { ...options, iterations: 4 });
  bench('open: yardstick, the bare state', () => {
    EditorState.create({ doc: text });
  }, { ...options, iterations: 4 });
  bench('a step of the classification after open', () => {
    classifyFrom(opened, Math.floor(opened.doc.lines / 2), STEP_LINES);
  }, options);
  bench('Enter in the middle', () => {
    enter(opened);
  }, options);
  bench('Enter in the middle: yardstick', () => {
    enter(bare);
  }, options);
  bench('a key inside a line', () => {
    key(opened);
  }, options);
  bench('a key in a cue, with the typing suggestions drawn from the script', () => {
    completionStatistics(atCue.update({ changes: { from: cue, insert: 'X' }, selection: { anchor: cue + 1 } }).state);
  }, options);
  bench('a key inside a line: yardstick', () => {
    key(bare);
  }, options);
});
