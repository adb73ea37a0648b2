// The writer's own profile of one character: a name to print, gender, age, description, backstory.
import { useId, useState, type FormEvent } from 'react';
import { DESCRIPTION_EXAMPLE, DESCRIPTION_PROMPTS, countWords } from '../../screenplay/cast';
import type { CastGender, CharacterProfile } from '../../screenplay/castTypes';
import { trimmedOrNull } from '../formText';
import { WordCountBadge } from './WordCountBadge';

export interface CharacterProfileFormProps {
  cueName: string;
  profile?: CharacterProfile;
  onCancel: () => void;
  onSave: (profile: CharacterProfile) => void;
}

interface ProfileFields {
  canonicalName: string;
  gender: string;
  ageRange: string;
  description: string;
  background: string;
}

const GENDERS: readonly CastGender[] = ['male', 'female', 'nonbinary', 'unknown'];

function startingFields(cueName: string, profile: CharacterProfile | undefined): ProfileFields {
  return {
    canonicalName: profile?.canonical_name || cueName,
    gender: profile?.gender ?? '',
    ageRange: profile?.age_range ?? '',
    description: profile?.description ?? '',
    background: profile?.background ?? '',
  };
}

function sameFields(a: ProfileFields, b: ProfileFields): boolean {
  return (
    a.canonicalName === b.canonicalName &&
    a.gender === b.gender &&
    a.ageRange === b.ageRange &&
    a.description === b.description &&
    a.background === b.background
  );
}

export function profileFromFields(cueName: string, fields: ProfileFields): CharacterProfile | null {
  const canonical = fields.canonicalName.trim();
  if (canonical === '') return null;
  return {
    cue_name: cueName,
    canonical_name: canonical,
    gender: (GENDERS as readonly string[]).includes(fields.gender) ? (fields.gender as CastGender) : null,
    age_range: trimmedOrNull(fields.ageRange),
    description: trimmedOrNull(fields.description),
    background: trimmedOrNull(fields.background),
  };
}

export function CharacterProfileForm({ cueName, profile, onCancel, onSave }: CharacterProfileFormProps) {
  const start = startingFields(cueName, profile);
  const [fields, setFields] = useState(start);
  const [lastStart, setLastStart] = useState(start);
  // A profile changed from outside replaces the fields only while the writer hasn't touched them.
  if (!sameFields(lastStart, start)) {
    setLastStart(start);
    if (sameFields(fields, lastStart)) setFields(start);
  }

  const id = useId();
  const set = (name: keyof ProfileFields) => (event: { target: { value: string } }) =>
    setFields((current) => ({ ...current, [name]: event.target.value }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const saved = profileFromFields(cueName, fields);
    if (saved) onSave(saved);
  };

  return (
    <form className="writer-form" onSubmit={submit}>
      <p className="writer-form__source">
        Script cue: <code className="writer-form__mono">{cueName}</code>
      </p>
      <label className="writer-form__field" htmlFor={`${id}-name`}>
        Canonical name
      </label>
      <input
        id={`${id}-name`}
        className="writer-form__input"
        required
        maxLength={100}
        value={fields.canonicalName}
        onChange={set('canonicalName')}
      />
      <div className="writer-form__pair">
        <div>
          <label className="writer-form__field" htmlFor={`${id}-gender`}>
            Gender
          </label>
          <select id={`${id}-gender`} className="writer-form__input" value={fields.gender} onChange={set('gender')}>
            <option value="">Use script inference</option>
            <option value="female">Female</option>
            <option value="male">Male</option>
            <option value="nonbinary">Nonbinary</option>
            <option value="unknown">Unspecified</option>
          </select>
        </div>
        <div>
          <label className="writer-form__field" htmlFor={`${id}-age`}>
            Age range
          </label>
          <input
            id={`${id}-age`}
            className="writer-form__input"
            maxLength={50}
            placeholder="e.g. early 30s"
            value={fields.ageRange}
            onChange={set('ageRange')}
          />
        </div>
      </div>
      <div className="writer-form__label-row">
        <label className="writer-form__field" htmlFor={`${id}-description`}>
          Description
        </label>
        <WordCountBadge wordCount={countWords(fields.description)} />
      </div>
      <textarea
        id={`${id}-description`}
        className="writer-form__input"
        maxLength={2000}
        rows={4}
        placeholder={DESCRIPTION_EXAMPLE}
        value={fields.description}
        onChange={set('description')}
      />
      <ul className="writer-form__prompts">
        {DESCRIPTION_PROMPTS.map((prompt) => (
          <li key={prompt}>{prompt}</li>
        ))}
      </ul>
      <label className="writer-form__field" htmlFor={`${id}-background`}>
        Background / backstory
      </label>
      <textarea
        id={`${id}-background`}
        className="writer-form__input"
        maxLength={10000}
        rows={4}
        placeholder="Private development notes for this character"
        value={fields.background}
        onChange={set('background')}
      />
      <div className="writer-form__buttons">
        <button type="button" className="writer-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="writer-button writer-button--primary" disabled={fields.canonicalName.trim() === ''}>
          Save profile
        </button>
      </div>
    </form>
  );
}
