// The writing screen's own state and every change to it, in one place. Preferences the writer
// keeps between runs (the view switches, the theme) live in the preference store instead.
import { NO_HISTORY, type EditorHistoryState } from '../../editor/editorHandle';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import type { OpenAtRequest } from '../../screenplay/pages/ReadView';
import type { HelpTopic } from '../help/HelpDialog';
import { toggleSelection } from '../parts/readingSelection';

export type Rail = 'scenes' | 'cast' | 'locations';

export interface PaneState {
  /** At most one rail is open. */
  rail: Rail | null;
  highlightedCharacter: string | null;
  highlightedLocation: string | null;
  /** Reading-part ids in the order they were ticked. */
  partsSelection: readonly string[];
  history: EditorHistoryState;
  proofreading: ProofreadingStatus;
  spelling: boolean;
  helpTopic: HelpTopic | null;
  /** Where the read view opens next; a new key each time, so the same line opens again. */
  openAt: OpenAtRequest | null;
}

export type PaneAction =
  | { type: 'toggleRail'; rail: Rail }
  | { type: 'openRail'; rail: Rail }
  | { type: 'showCharacter'; name: string }
  | { type: 'showLocation'; key: string }
  | { type: 'togglePart'; id: string }
  | { type: 'clearParts' }
  /** The selection without parts the script no longer has. */
  | { type: 'keepParts'; selection: readonly string[] }
  | { type: 'history'; history: EditorHistoryState }
  | { type: 'proofreading'; status: ProofreadingStatus }
  | { type: 'spelling'; on: boolean }
  | { type: 'help'; topic: HelpTopic | null }
  | { type: 'openReadAt'; line: number };

export const INITIAL_PANE_STATE: PaneState = {
  rail: null,
  highlightedCharacter: null,
  highlightedLocation: null,
  partsSelection: [],
  history: NO_HISTORY,
  proofreading: { state: 'disabled', count: 0 },
  spelling: false,
  helpTopic: null,
  openAt: null,
};

export function paneReducer(state: PaneState, action: PaneAction): PaneState {
  switch (action.type) {
    case 'toggleRail':
      return { ...state, rail: state.rail === action.rail ? null : action.rail };
    case 'openRail':
      return { ...state, rail: action.rail };
    case 'showCharacter':
      return { ...state, highlightedCharacter: action.name };
    case 'showLocation':
      return { ...state, highlightedLocation: action.key };
    case 'togglePart': {
      const partsSelection = toggleSelection(state.partsSelection, action.id);
      return partsSelection === state.partsSelection ? state : { ...state, partsSelection };
    }
    case 'clearParts':
      return { ...state, partsSelection: [] };
    case 'keepParts':
      return action.selection === state.partsSelection ? state : { ...state, partsSelection: action.selection };
    // Reported on every keystroke, mostly unchanged: the same state then re-renders nothing.
    case 'history': {
      const { canUndo, canRedo } = action.history;
      if (canUndo === state.history.canUndo && canRedo === state.history.canRedo) return state;
      return { ...state, history: action.history };
    }
    case 'proofreading': {
      const { state: now, count, feedback } = action.status;
      const before = state.proofreading;
      if (now === before.state && count === before.count && feedback === before.feedback) return state;
      return { ...state, proofreading: action.status };
    }
    case 'spelling':
      return { ...state, spelling: action.on };
    case 'help':
      return { ...state, helpTopic: action.topic };
    case 'openReadAt':
      const key = typeof state.openAt?.key === 'number' ? state.openAt.key + 1 : 1;
      return { ...state, openAt: { line: action.line, key } };
  }
}
