// Screenplay typing: Tab and Shift-Tab turn a line into the next or previous element, Tab on a blank
// line awaits a cue, Enter ends an element with the breaks the next one needs, and suggestions
// complete cues, headings, locations and times.

import { autocompletion, startCompletion } from '@codemirror/autocomplete';
import { indentLess, indentMore, indentWithTab } from '@codemirror/commands';
import { Prec, type EditorState, type Extension, type Line } from '@codemirror/state';
import { EditorView, keymap, type Command } from '@codemirror/view';
import { canStartCue, stripDualMarker } from '../screenplay/classifier';
import type { LineKind } from '../screenplay/lineTypes';
import { PREFERENCE_KEYS, type PreferenceDescriptor } from '../shell/preferences';
import { cuePlaceholderDecorations, cueWaitingField, setCueWaiting } from './cueWaiting';
import { lineKindAt } from './lineKinds';
import { inTitlePage, titlePageLines } from './titlePageLines';
import { screenplayCompletionSource } from './typingCompletion';
import { ELEMENT_CYCLE, elementCandidate, isCycleKind, makeCue, plainLineText, readsAs } from './typingHelpers';

export const SCREENPLAY_TYPING_PREF: PreferenceDescriptor = {
  key: PREFERENCE_KEYS.screenplayTyping,
  defaultValue: true,
};

type Direction = 1 | -1;

function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** Whether line `number` (1-based) is missing or blank. */
function isBlankOrMissing(state: EditorState, number: number): boolean {
  return number < 1 || number > state.doc.lines || isBlank(state.doc.line(number).text);
}

interface Conversion {
  text: string;
  kind: LineKind;
}

function convert(line: Line, kind: LineKind, direction: Direction): Conversion | null {
  const trimmed = line.text.trim();
  if (kind === 'dialogue') return { text: `(${trimmed})`, kind: 'parenthetical' };
  if (kind === 'parenthetical') {
    return { text: trimmed.replace(/^\(\s*/, '').replace(/\s*\)$/, ''), kind: 'dialogue' };
  }
  if (!isCycleKind(kind)) return null;
  const plain = plainLineText(kind === 'character' ? stripDualMarker(line.text).text : line.text);
  if (plain === '') return null;
  const start = ELEMENT_CYCLE.indexOf(kind);
  for (let step = 1; step < ELEMENT_CYCLE.length; step++) {
    const target = ELEMENT_CYCLE[(start + direction * step + ELEMENT_CYCLE.length) % ELEMENT_CYCLE.length];
    const candidate = elementCandidate(plain, target);
    if (readsAs(candidate, target)) return { text: candidate, kind: target };
  }
  return null;
}

const SET_APART_BEFORE = new Set<LineKind>(['character', 'scene-heading', 'transition']);
const SET_APART_AFTER = new Set<LineKind>(['scene-heading', 'transition']);

function convertLine(view: EditorView, line: Line, direction: Direction) {
  const { state } = view;
  const conversion = convert(line, lineKindAt(state, line.number), direction);
  if (!conversion) return;
  const before = SET_APART_BEFORE.has(conversion.kind) && !isBlankOrMissing(state, line.number - 1) ? '\n' : '';
  const after = SET_APART_AFTER.has(conversion.kind) && !isBlankOrMissing(state, line.number + 1) ? '\n' : '';
  const insert = before + conversion.text + after;
  view.dispatch({
    changes: { from: line.from, to: line.to, insert },
    selection: { anchor: line.from + before.length + conversion.text.length },
    effects: setCueWaiting.of(null),
    scrollIntoView: true,
    userEvent: 'input',
  });
}

function tabCommand(direction: Direction): Command {
  return (view) => {
    const { state } = view;
    // Nothing can be typed while read-only, so Tab is left to move the focus on.
    if (state.readOnly) return false;
    const selection = state.selection.main;
    const first = state.doc.lineAt(selection.from);
    const last = state.doc.lineAt(selection.to);
    if (first.number !== last.number) {
      (direction === 1 ? indentMore : indentLess)(view);
      return true;
    }
    const line = state.doc.lineAt(selection.head);
    if (isBlank(line.text)) {
      if (lineKindAt(state, line.number) === 'boneyard') return true;
      const waiting = state.field(cueWaitingField) === line.number;
      if (direction === 1 && !waiting) {
        view.dispatch({ effects: setCueWaiting.of(line.number) });
        startCompletion(view);
      } else if (waiting) {
        view.dispatch({ effects: setCueWaiting.of(null) });
      }
      return true;
    }
    convertLine(view, line, direction);
    return true;
  };
}

const BREAKS_AFTER: Partial<Record<LineKind, number>> = {
  character: 1,
  parenthetical: 1,
  'scene-heading': 2,
  transition: 2,
  action: 2,
  dialogue: 2,
};

const enterCommand: Command = (view) => {
  const { state } = view;
  const selection = state.selection.main;
  if (!selection.empty) return false;
  const line = state.doc.lineAt(selection.head);
  const atEnd = selection.head === line.to;
  const waiting = state.field(cueWaitingField) === line.number;

  if (waiting && atEnd && !isBlank(line.text)) {
    const before = isBlankOrMissing(state, line.number - 1) ? '' : '\n';
    const insert = `${before}${makeCue(plainLineText(line.text))}\n`;
    view.dispatch({
      changes: { from: line.from, to: line.to, insert },
      selection: { anchor: line.from + insert.length },
      effects: setCueWaiting.of(null),
      scrollIntoView: true,
      userEvent: 'input',
    });
    return true;
  }

  if (!atEnd || isBlank(line.text)) return false;
  if (inTitlePage(state, line.number)) return false;

  let kind = lineKindAt(state, line.number);
  if (
    waiting ||
    (kind === 'action' &&
      isBlankOrMissing(state, line.number + 1) &&
      canStartCue(line.text, isBlankOrMissing(state, line.number - 1)))
  ) {
    kind = 'character';
  }
  const breaks = BREAKS_AFTER[kind];
  if (!breaks) return false;
  const insert = '\n'.repeat(breaks);
  view.dispatch({
    changes: { from: selection.head, insert },
    selection: { anchor: selection.head + insert.length },
    effects: setCueWaiting.of(null),
    scrollIntoView: true,
    userEvent: 'input',
  });
  return true;
};

/** Capital letters on the line awaiting a cue, as they are typed. */
const upperCaseCue = EditorView.inputHandler.of((view, from, to, text) => {
  if (view.composing || text === text.toUpperCase()) return false;
  const { state } = view;
  const waiting = state.field(cueWaitingField);
  if (waiting === null) return false;
  const line = state.doc.line(waiting);
  if (from < line.from || to > line.to || text.includes('\n')) return false;
  const upper = text.toUpperCase();
  view.dispatch({
    changes: { from, to, insert: upper },
    selection: { anchor: from + upper.length },
    userEvent: 'input.type',
    scrollIntoView: true,
  });
  return true;
});

export function screenplayTypingExtension(): Extension {
  return [
    titlePageLines,
    cueWaitingField,
    cuePlaceholderDecorations,
    upperCaseCue,
    autocompletion({
      override: [screenplayCompletionSource],
      activateOnTyping: true,
      closeOnBlur: true,
      icons: false,
      tooltipClass: () => 'writer-completion',
    }),
    Prec.high(
      keymap.of([
        { key: 'Tab', run: tabCommand(1), shift: tabCommand(-1) },
        { key: 'Enter', run: enterCommand },
      ]),
    ),
  ];
}

/** With screenplay typing off, Tab and Shift-Tab indent and unindent. */
export function plainTypingExtension(): Extension {
  return keymap.of([indentWithTab]);
}
