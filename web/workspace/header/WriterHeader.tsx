// The strip above the writing screen: the script's title, where it lives, its save state and the
// sync status button.
import type { AutosaveStatus, HeaderStatus } from '../types';
import { AutosaveLabel } from './AutosaveLabel';
import { PenIcon } from '../icons';
import '../../shell/page.css';
import '../workspace.css';

export interface WriterHeaderProps {
  title: string;
  stageLabel: string;
  /** Why editing the draft's details is not offered; none while no account is connected. */
  editDisabledReason?: string;
  autosave: AutosaveStatus;
  /** The sync status button; absent while the program has no sync. */
  versions?: HeaderStatus;
}

export function WriterHeader({ title, stageLabel, editDisabledReason, autosave, versions }: WriterHeaderProps) {
  const editLabel = `Edit draft details. ${editDisabledReason ?? 'Sign in required'}`;
  const editTitle = editDisabledReason ? `Edit draft details. ${editDisabledReason}` : 'Sign in to edit draft details';
  return (
    <header className="writer-header">
      <div className="writer-header__lead">
        <h1 className="writer-header__title">{title || 'Untitled draft'}</h1>
        <span className="writer-header__stage">{stageLabel}</span>
        <button type="button" className="writer-header__edit" disabled aria-label={editLabel} title={editTitle}>
          <PenIcon />
        </button>
      </div>
      <div className="writer-header__trail">
        <AutosaveLabel {...autosave} />
        {versions ? (
          <button
            type="button"
            className="writer-header__status"
            title={versions.hint}
            disabled={!versions.onClick}
            onClick={versions.onClick}
          >
            <span
              className={`writer-header__dot${versions.isPublished ? ' writer-header__dot--published' : ''}`}
              aria-hidden="true"
            />
            {versions.label}
          </button>
        ) : null}
      </div>
    </header>
  );
}
