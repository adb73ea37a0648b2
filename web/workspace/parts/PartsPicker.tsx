// The list of the script's reading parts with a search field and a tick box each.
import { useEffect, useId, useRef, useState } from 'react';
import { partColorIndex } from '../../screenplay/pages/highlight';
import { MAX_HIGHLIGHT_PARTS } from '../../screenplay/parts';
import type { ReadingPart } from '../../screenplay/partTypes';
import { PartSwatch } from './PartSwatch';

export interface PartsPickerProps {
  parts: readonly ReadingPart[];
  selection: readonly string[];
  onToggle: (id: string) => void;
  maxParts?: number;
  autoFocus?: boolean;
}

export function PartsPicker({ parts, selection, onToggle, maxParts = MAX_HIGHLIGHT_PARTS, autoFocus = false }: PartsPickerProps) {
  const [query, setQuery] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  const searchId = useId();
  useEffect(() => {
    if (autoFocus) searchRef.current?.focus();
  }, [autoFocus]);

  const needle = query.trim().toLowerCase();
  const shown = needle === '' ? parts : parts.filter((part) => part.label.toLowerCase().includes(needle));
  const full = selection.length >= maxParts;

  return (
    <div className="writer-parts-picker">
      <label htmlFor={searchId} className="writer-visually-hidden">
        Search parts
      </label>
      <input
        ref={searchRef}
        id={searchId}
        type="search"
        className="writer-parts-picker__search"
        placeholder="Search parts"
        autoComplete="off"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {full ? (
        <p role="status" className="writer-parts-picker__full">
          That's the most parts at once ({maxParts}). Clear one to add another.
        </p>
      ) : null}
      {shown.length === 0 ? (
        <p className="writer-parts-picker__none">No part matches “{query}”.</p>
      ) : (
        <ul className="writer-parts-picker__list">
          {shown.map((part) => {
            const selected = selection.includes(part.id);
            const blocked = full && !selected;
            return (
              <li key={part.id}>
                <label className={`writer-parts-picker__row${blocked ? ' writer-parts-picker__row--blocked' : ''}`}>
                  <input
                    type="checkbox"
                    checked={selected}
                    disabled={blocked}
                    onChange={() => onToggle(part.id)}
                  />
                  <span className="writer-parts-picker__label">{part.label}</span>
                  {selected ? <PartSwatch colorIndex={partColorIndex(selection, part.id)} /> : null}
                  <span className="writer-parts-picker__count">{part.lineCount}</span>
                </label>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
