// The writer's details of one location: a display name, a description and, for shooting, an
// address and scouting notes.
import { useId, useState, type FormEvent } from 'react';
import { trimmedOrNull } from '../formText';
import type { LocationDetails } from '../types';

export interface LocationDetailsFormProps {
  locationKey: string;
  scriptName: string;
  details?: LocationDetails;
  canEditProductionNotes?: boolean;
  signUpHref: string;
  onCancel: () => void;
  onSave: (details: LocationDetails) => void;
}

interface DetailFields {
  name: string;
  description: string;
  address: string;
  scoutingNotes: string;
}

export function detailsFromFields(
  locationKey: string,
  scriptName: string,
  fields: DetailFields,
  canEditProductionNotes: boolean,
): LocationDetails {
  const name = fields.name.trim();
  return {
    location_key: locationKey,
    display_name: name !== '' && name !== scriptName ? name : null,
    description: trimmedOrNull(fields.description),
    address: canEditProductionNotes ? trimmedOrNull(fields.address) : null,
    scouting_notes: canEditProductionNotes ? trimmedOrNull(fields.scoutingNotes) : null,
  };
}

export function LocationDetailsForm({
  locationKey,
  scriptName,
  details,
  canEditProductionNotes = false,
  signUpHref,
  onCancel,
  onSave,
}: LocationDetailsFormProps) {
  const [fields, setFields] = useState<DetailFields>(() => ({
    name: details?.display_name || scriptName,
    description: details?.description ?? '',
    address: details?.address ?? '',
    scoutingNotes: details?.scouting_notes ?? '',
  }));
  const id = useId();
  const set = (name: keyof DetailFields) => (event: { target: { value: string } }) =>
    setFields((current) => ({ ...current, [name]: event.target.value }));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave(detailsFromFields(locationKey, scriptName, fields, canEditProductionNotes));
  };

  return (
    <form className="writer-form" onSubmit={submit}>
      <p className="writer-form__source">
        From the scene headings: <code className="writer-form__mono">{scriptName}</code>
      </p>
      <label className="writer-form__field" htmlFor={`${id}-name`}>
        Name
      </label>
      <input id={`${id}-name`} className="writer-form__input" maxLength={200} value={fields.name} onChange={set('name')} />
      <label className="writer-form__field" htmlFor={`${id}-description`}>
        Description
      </label>
      <textarea
        id={`${id}-description`}
        className="writer-form__input"
        maxLength={2000}
        rows={4}
        placeholder="What does it look and feel like? Era, light, condition, what's on the walls."
        value={fields.description}
        onChange={set('description')}
      />
      <fieldset className="writer-form__group">
        <legend className="writer-form__field">Shooting notes</legend>
        {canEditProductionNotes ? (
          <p className="writer-form__hint">Private to you. Never shown on a published screenplay.</p>
        ) : (
          <p className="writer-form__hint">
            <a href={signUpHref}>Sign in</a> to keep a real address and scouting notes with your draft.
          </p>
        )}
        <label className="writer-form__field" htmlFor={`${id}-address`}>
          Address
        </label>
        <input
          id={`${id}-address`}
          className="writer-form__input"
          maxLength={500}
          placeholder="Where you might shoot it"
          disabled={!canEditProductionNotes}
          value={fields.address}
          onChange={set('address')}
        />
        <label className="writer-form__field" htmlFor={`${id}-scouting`}>
          Scouting notes
        </label>
        <textarea
          id={`${id}-scouting`}
          className="writer-form__input"
          maxLength={5000}
          rows={3}
          placeholder="Access, permits, power, parking, noise, contacts"
          disabled={!canEditProductionNotes}
          value={fields.scoutingNotes}
          onChange={set('scoutingNotes')}
        />
      </fieldset>
      <div className="writer-form__buttons">
        <button type="button" className="writer-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="writer-button writer-button--primary">
          Save details
        </button>
      </div>
    </form>
  );
}
