// The pane's toolbar: the mode tabs, the rail switches, the Outline placeholder and the sprint timer.
import { outlineTag } from '../menus/menuModel';
import { LazySprintTimer } from '../sprint/lazySprintTimer';
import { MODE_LABELS, WRITER_MODES, type WriterMode } from '../types';
import type { Rail } from './paneState';
import { RailSwitch } from './stageParts';

export interface PaneToolbarProps {
  mode: WriterMode;
  onModeChange: (mode: WriterMode) => void;
  rail: Rail | null;
  onToggleRail: (rail: Rail) => void;
  /** The scene list's switch shows only while the script has scenes. */
  hasScenes: boolean;
  /** Why the Outline is not there yet. */
  placeholderReason: string;
}

export function PaneToolbar({ mode, onModeChange, rail, onToggleRail, hasScenes, placeholderReason }: PaneToolbarProps) {
  return (
    <div className="writer-pane__toolbar">
      <div className="writer-pane__tabs">
        {WRITER_MODES.map((each) => (
          <button
            key={each}
            type="button"
            className="writer-pane__tab"
            aria-pressed={mode === each}
            onClick={() => onModeChange(each)}
          >
            {MODE_LABELS[each]}
          </button>
        ))}
      </div>
      <span className="writer-pane__divider" aria-hidden="true" />
      {hasScenes ? (
        <RailSwitch
          label="Scenes"
          accessibleLabel="Toggle scene list"
          pressed={rail === 'scenes'}
          onClick={() => onToggleRail('scenes')}
        />
      ) : null}
      <RailSwitch
        label="Character list"
        accessibleLabel="Toggle character list"
        pressed={rail === 'cast'}
        onClick={() => onToggleRail('cast')}
      />
      <RailSwitch
        label="Location list"
        accessibleLabel="Toggle location list"
        pressed={rail === 'locations'}
        onClick={() => onToggleRail('locations')}
      />
      <button type="button" className="writer-pane__tool" disabled aria-label={`Outline. ${placeholderReason}`}>
        Outline
        <span className="writer-pane__tag">{outlineTag(placeholderReason)}</span>
      </button>
      <LazySprintTimer className="writer-pane__sprint" />
    </div>
  );
}
