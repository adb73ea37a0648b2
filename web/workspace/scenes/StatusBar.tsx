// The line under the stage: what the cursor is on, where it is, how big the script is, and the
// spelling check's state.
import { PROOFREADING_MODEL_SIZE, type ProofreadingStatus } from '../../editor/proofreading/proofreader';
import type { LineKind } from '../../screenplay/lineTypes';
import type { ElementTypeLabel, WriterStats } from '../../screenplay/previewTypes';
import { countText } from '../../shell/localeText';
import { ArrowDownIcon, ArrowUpIcon } from '../icons';

export interface StatusBarProps {
  writerStats: WriterStats;
  currentElementType: ElementTypeLabel;
  currentElementKind: LineKind;
  currentLinePreview: string;
  /** Whether the spelling status shows: the switch is on and the mode is Write. */
  showSpelling: boolean;
  proofreading: ProofreadingStatus;
  onPreviousIssue: () => void;
  onNextIssue: () => void;
}

function titleCase(text: string): string {
  return text.replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase());
}

function elementTone(kind: LineKind): string {
  if (kind === 'synopsis') return 'synopsis';
  if (kind === 'note' || kind === 'boneyard') return 'note';
  return 'accent';
}

export function spellingStatusText(status: ProofreadingStatus): string {
  switch (status.state) {
    case 'feedback':
      return status.feedback ?? '';
    case 'downloading':
      return `Downloading dictionary (${PROOFREADING_MODEL_SIZE}, one time)…`;
    case 'loading':
      return 'Checking spelling…';
    case 'error':
      return 'Spell check unavailable';
    default:
      return `${status.count} ${status.count === 1 ? 'misspelling' : 'misspellings'}`;
  }
}

export function StatusBar({
  writerStats: stats,
  currentElementType,
  currentElementKind,
  currentLinePreview,
  showSpelling,
  proofreading,
  onPreviousIssue,
  onNextIssue,
}: StatusBarProps) {
  const figures = [
    `Scene ${stats.currentScene}/${stats.totalScenes}`,
    `Line ${stats.currentLine}/${stats.totalLines}`,
    `Page ${stats.currentPage}/${Math.max(stats.pageCount, 1)}`,
    `${countText(stats.wordCount)} words`,
    `${countText(stats.charCount)} chars`,
  ].join(' • ');
  return (
    <div className="writer-status" data-testid="writer-status">
      <span className="writer-status__element">
        Writing:{' '}
        <span className={`writer-status__kind writer-status__kind--${elementTone(currentElementKind)}`}>
          {titleCase(currentElementType)}
        </span>
      </span>
      {currentLinePreview !== '' ? <span className="writer-status__preview">"{currentLinePreview}"</span> : null}
      <span className="writer-status__divider" aria-hidden="true">
        │
      </span>
      <span className="writer-status__figures">{figures}</span>
      {showSpelling ? (
        <>
          <span className="writer-status__divider" aria-hidden="true">
            │
          </span>
          <span className="writer-status__spelling" aria-live="polite">
            {spellingStatusText(proofreading)}
          </span>
          {proofreading.state === 'ready' && proofreading.count > 0 ? (
            <span className="writer-status__issues">
              <button type="button" aria-label="Previous misspelling" title="Previous misspelling" onClick={onPreviousIssue}>
                <ArrowUpIcon />
              </button>
              <button type="button" aria-label="Next misspelling" title="Next misspelling (F8)" onClick={onNextIssue}>
                <ArrowDownIcon />
              </button>
            </span>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
