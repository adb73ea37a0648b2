// The characters rail: the speaking characters by how much they speak, each opening its card.
import { memo } from 'react';
import type { Breakdown } from '../../screenplay/castTypes';
import { CastChips } from './CastChips';
import { cueShare, displayName, shareBarWidth } from './castFigures';

export interface CastRailProps {
  breakdown: Breakdown;
  onCharacterSelect: (name: string) => void;
}

export const CastRail = memo(function CastRail({ breakdown, onCharacterSelect }: CastRailProps) {
  const characters = breakdown.characters;
  if (characters.length === 0) {
    return (
      <p className="writer-rail__empty">
        No speaking characters yet. Put a character name in UPPERCASE on its own line, with their dialogue underneath.
      </p>
    );
  }
  const total = characters.reduce((sum, member) => sum + member.lines, 0);
  return (
    <ul className="writer-rail__list">
      {characters.map((member) => {
        const name = displayName(member);
        return (
          <li key={member.name}>
            <button
              type="button"
              className="writer-rail__item"
              aria-label={`Open ${name} on the cast sheet`}
              onClick={() => onCharacterSelect(member.name)}
            >
              <span className="writer-rail__row">
                <span className="writer-rail__name">{name}</span>
                <span className="writer-rail__count">{member.lines}</span>
              </span>
              <span className="writer-share" aria-hidden="true">
                <span className="writer-share__fill" style={{ width: shareBarWidth(cueShare(member.lines, total)) }} />
              </span>
              {member.intro ? <span className="writer-rail__intro">{member.intro}</span> : null}
              <CastChips member={member} />
            </button>
          </li>
        );
      })}
    </ul>
  );
});
