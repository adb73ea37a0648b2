import type { CastMember } from '../../screenplay/castTypes';
import { genderChip } from './castFigures';

/** A character's gender (when known) and age as small chips; nothing when neither is known. */
export function CastChips({ member }: { member: Pick<CastMember, 'gender' | 'age'> }) {
  const gender = genderChip(member.gender);
  if (!gender && !member.age) return null;
  return (
    <span className="writer-chips">
      {gender ? <span className="writer-chip">{gender}</span> : null}
      {member.age ? <span className="writer-chip">{member.age}</span> : null}
    </span>
  );
}
