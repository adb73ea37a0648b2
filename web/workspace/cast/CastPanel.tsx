// The Cast sheet: the speaking characters ranked by how much they speak, with what the script says
// of them and the writer's own profile of each.
import { memo, useEffect, useMemo, useState } from 'react';
import { mergeCharacterProfiles } from '../../screenplay/cast';
import type { Breakdown, CharacterProfile } from '../../screenplay/castTypes';
import type { CastNote } from '../types';
import { CharacterProfileForm } from './CharacterProfileForm';
import { CastChips } from './CastChips';
import { useSteppedRows } from '../pane/steppedDrawing';
import { countOf, cueKey, cueShare, displayName, shareBarWidth } from './castFigures';

export interface CastPanelProps {
  breakdown: Breakdown;
  highlightedCharacter: string | null;
  isActive: boolean;
  profiles?: CharacterProfile[];
  onProfileSave: (profile: CharacterProfile) => void;
  note?: CastNote;
}

const NO_PROFILES: CharacterProfile[] = [];
/** A character's card counts as so many of the sheets' rows: its rank, bar, words and chips. */
const CARD_ROWS = 8;

export function castCardId(name: string): string {
  return `cast-${encodeURIComponent(name)}`;
}

function profileFor(profiles: readonly CharacterProfile[], name: string): CharacterProfile | undefined {
  const key = cueKey(name);
  for (let index = profiles.length - 1; index >= 0; index -= 1) {
    if (cueKey(profiles[index].cue_name) === key) return profiles[index];
  }
  return undefined;
}

export const CastPanel = memo(function CastPanel({
  breakdown,
  highlightedCharacter,
  isActive,
  profiles = NO_PROFILES,
  onProfileSave,
  note,
}: CastPanelProps) {
  const merged = useMemo(() => mergeCharacterProfiles(breakdown, profiles), [breakdown, profiles]);
  const [editing, setEditing] = useState<string | null>(null);
  const { characters, stats } = merged;
  // A step a frame, the highlighted card at once; the cards drawn stay drawn while the layer is hidden.
  const highlightedAt = highlightedCharacter === null ? -1 : characters.findIndex((member) => member.name === highlightedCharacter);
  const drawnCards = Math.ceil(useSteppedRows(characters.length * CARD_ROWS, (highlightedAt + 1) * CARD_ROWS) / CARD_ROWS);

  useEffect(() => {
    if (!isActive || highlightedCharacter === null) return;
    document.getElementById(castCardId(highlightedCharacter))?.scrollIntoView({ block: 'center' });
  }, [highlightedCharacter, isActive]);

  if (characters.length === 0) {
    return (
      <div className="writer-sheet writer-sheet--empty">
        <h2 className="writer-sheet__title">No speaking characters yet</h2>
        <p>
          Put a character name in UPPERCASE on its own line with their dialogue underneath, and they will show up
          here — ranked by how much they speak.
        </p>
      </div>
    );
  }

  const totalCues = characters.reduce((sum, member) => sum + member.lines, 0);
  const summary = [
    countOf(characters.length, 'character'),
    countOf(totalCues, 'cue'),
    countOf(stats.sceneCount, 'scene'),
    countOf(stats.pageCount, 'page'),
  ].join(' · ');

  return (
    <div className="writer-sheet">
      <div className="writer-sheet__header">
        <h2 className="writer-sheet__title">Cast</h2>
        <p className="writer-sheet__summary">{summary}</p>
        {note ? (
          <p className="writer-sheet__note">
            {note.lead} <a href={note.link.href}>{note.link.label}</a>.
          </p>
        ) : null}
      </div>
      <ol className="writer-cards">
        {characters.slice(0, drawnCards).map((member, index) => {
          const name = displayName(member);
          const share = cueShare(member.lines, totalCues);
          const highlighted = member.name === highlightedCharacter;
          return (
            <li
              key={member.name}
              id={castCardId(member.name)}
              className={`writer-card${highlighted ? ' writer-card--highlighted' : ''}`}
            >
              <div className="writer-card__head">
                <span className="writer-card__rank">{index + 1}</span>
                {member.kind === 'group' ? <span className="writer-card__badge">Group</span> : null}
                <h3 className="writer-card__name">{name}</h3>
                <button
                  type="button"
                  className="writer-button writer-button--small"
                  aria-label={`Edit ${name} profile`}
                  onClick={() => setEditing(member.name)}
                >
                  Edit profile
                </button>
              </div>
              <div className="writer-card__share">
                <span className="writer-share" aria-hidden="true">
                  <span className="writer-share__fill" style={{ width: shareBarWidth(share) }} />
                </span>
                <span className="writer-card__figure">
                  {member.lines} ({Math.round(share * 100)}%)
                </span>
              </div>
              <p className="writer-card__intro">
                {member.intro
                  ? `“${member.intro}”`
                  : member.kind === 'group'
                    ? 'Spoken together. This cue does not say who by.'
                    : 'No description found in the action lines.'}
              </p>
              <CastChips member={member} />
              {member.background ? <p className="writer-card__background">{member.background}</p> : null}
              {editing === member.name ? (
                <CharacterProfileForm
                  key={member.name}
                  cueName={member.name}
                  profile={profileFor(profiles, member.name)}
                  onCancel={() => setEditing(null)}
                  onSave={(profile) => {
                    onProfileSave(profile);
                    setEditing(null);
                  }}
                />
              ) : null}
            </li>
          );
        })}
      </ol>
    </div>
  );
});
