// The bar above the read view naming the highlighted parts, with the picker in a dialog and the
// highlighted script's PDF.
import { useRef, useState } from 'react';
import { partColorIndex } from '../../screenplay/pages/highlight';
import { partLabel } from '../../screenplay/parts';
import type { ReadingPart } from '../../screenplay/partTypes';
import { ModalDialog } from '../../shell/ModalDialog';
import { CrossIcon, DownloadIcon, PeopleIcon } from '../icons';
import { PartSwatch } from './PartSwatch';
import { PartsPicker } from './PartsPicker';

export interface PartsBarProps {
  parts: readonly ReadingPart[];
  selection: readonly string[];
  onToggle: (id: string) => void;
  onClear: () => void;
  onDownload?: () => void;
}

const LABEL_ID = 'writer-read-parts-label';

export function PartsBar({ parts, selection, onToggle, onClear, onDownload }: PartsBarProps) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const openButton = useRef<HTMLButtonElement>(null);
  const focusOpenButton = () => openButton.current?.focus();

  return (
    <div className="writer-pane__read-bar" data-testid="read-highlight-bar">
      <span id={LABEL_ID} className="writer-pane__read-bar-label">
        Highlight parts
      </span>
      <button
        ref={openButton}
        type="button"
        className="writer-pane__read-bar-open"
        aria-haspopup="dialog"
        aria-expanded={pickerOpen}
        aria-describedby={LABEL_ID}
        onClick={() => setPickerOpen(true)}
      >
        <PeopleIcon />
        {selection.length === 0 ? 'Choose parts' : 'Change'}
      </button>
      {selection.length > 0 ? (
        <>
          <ul className="writer-pane__read-chips" aria-label="Highlighted parts">
            {selection.map((id) => {
              const label = partLabel(id);
              return (
                <li key={id}>
                  <button
                    type="button"
                    className="writer-pane__read-chip"
                    aria-label={`Stop highlighting ${label}`}
                    title={`Stop highlighting ${label}`}
                    onClick={() => {
                      onToggle(id);
                      focusOpenButton();
                    }}
                  >
                    <PartSwatch colorIndex={partColorIndex(selection, id)} />
                    <span className="writer-pane__read-chip-label">{label}</span>
                    <CrossIcon />
                  </button>
                </li>
              );
            })}
          </ul>
          <button
            type="button"
            className="writer-pane__read-bar-clear"
            onClick={() => {
              onClear();
              focusOpenButton();
            }}
          >
            Clear
          </button>
          {onDownload ? (
            <button type="button" className="writer-pane__read-bar-download" onClick={onDownload}>
              <DownloadIcon />
              Download PDF
            </button>
          ) : null}
        </>
      ) : null}
      <ModalDialog
        open={pickerOpen}
        title="Highlight parts"
        subtitle="Tick the parts you're reading. Each gets its own highlight colour."
        titleId="writer-read-parts-title"
        closeLabel="Close"
        onClose={() => {
          setPickerOpen(false);
          focusOpenButton();
        }}
      >
        <PartsPicker parts={parts} selection={selection} onToggle={onToggle} autoFocus />
      </ModalDialog>
    </div>
  );
}
