import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveLocationDetails } from '../app/inMemoryStores';
import { recordScrolling } from '../testing/scrollRecorder';
import { indexLocations } from '../../screenplay/locations';
import type { SceneEntry } from '../../screenplay/previewTypes';
import type { LocationDetails } from '../types';
import { LocationDetailsForm } from './LocationDetailsForm';
import { LocationsPanel } from './LocationsPanel';
import { LocationsRail } from './LocationsRail';
import { locationCardId } from './locationDetails';

let scrolled: Element[] = [];
beforeEach(() => {
  scrolled = recordScrolling().intoView;
});
afterEach(cleanup);

function scenes(...headings: string[]): SceneEntry[] {
  return headings.map((heading, index) => ({ sceneNo: index + 1, heading, anchor: `s${index + 1}`, lineNumber: index * 4 + 1 }));
}

const INDEX = indexLocations(
  scenes('INT. KITCHEN - NIGHT', 'EXT. STREET - DAY', 'INT. KITCHEN - DAY', 'MONTAGE', 'EXT. STREET - NIGHT'),
);

function Sheet({ index = INDEX, highlighted = null as string | null, onSceneSelect = vi.fn(), canEdit = true }) {
  const [details, setDetails] = useState<LocationDetails[]>([]);
  return (
    <>
      <LocationsRail breakdown={index} details={details} onLocationSelect={vi.fn()} />
      <LocationsPanel
        breakdown={index}
        highlightedLocation={highlighted}
        onSceneSelect={onSceneSelect}
        details={details}
        onDetailsSave={(saved) => setDetails((list) => saveLocationDetails(list, saved))}
        canEditProductionNotes={canEdit}
        signUpHref="https://quorvallen.com/signup?from=desktop"
      />
    </>
  );
}

function cardTitles(): string[] {
  return Array.from(document.querySelectorAll('.writer-card .writer-card__name')).map((h) => h.textContent ?? '');
}

describe('the locations views', () => {
  it('show the empty texts without headings', () => {
    render(<Sheet index={indexLocations([])} />);
    expect(screen.getByText(/^No locations yet\. Start a scene with a heading/)).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'No locations yet' })).toBeTruthy();
  });

  it('list places with settings, times and scenes, and headings naming no place apart', () => {
    const onSceneSelect = vi.fn();
    render(<Sheet onSceneSelect={onSceneSelect} />);
    expect(screen.getByText('2 locations · 5 scenes')).toBeTruthy();
    const kitchen = document.getElementById(locationCardId(INDEX.locations[0].key))!;
    expect(within(kitchen).getByText('INT')).toBeTruthy();
    expect(within(kitchen).getByText('NIGHT')).toBeTruthy();
    expect(within(kitchen).getByText('DAY')).toBeTruthy();
    expect(within(kitchen).getByText('2 scenes')).toBeTruthy();
    fireEvent.click(within(kitchen).getByRole('button', { name: 'Go to scene 3: INT. KITCHEN - DAY' }));
    expect(onSceneSelect).toHaveBeenCalledWith(3);
    const other = screen.getByRole('heading', { name: 'Other headings' }).closest('section')!;
    expect(within(other).getByRole('button', { name: 'Go to scene 4: MONTAGE' })).toBeTruthy();
    expect(document.querySelectorAll('[aria-label="Go to scene 4: MONTAGE"]')).toHaveLength(1);
  });

  it('sorts by most scenes keeping script order among equals, and hides the switch for one place', () => {
    const index = indexLocations(scenes('INT. A - DAY', 'INT. B - DAY', 'INT. C - DAY', 'INT. C - NIGHT', 'INT. B - NIGHT'));
    render(<Sheet index={index} />);
    expect(cardTitles()).toEqual(['A', 'B', 'C']);
    fireEvent.click(screen.getByRole('button', { name: 'Most scenes' }));
    expect(screen.getByRole('button', { name: 'Most scenes' }).getAttribute('aria-pressed')).toBe('true');
    expect(cardTitles()).toEqual(['B', 'C', 'A']);
    cleanup();
    render(<Sheet index={indexLocations(scenes('INT. A - DAY'))} />);
    expect(screen.queryByRole('button', { name: 'Most scenes' })).toBeNull();
  });

  it('saves a new name with notes, and the name unchanged or blank stores no display name', () => {
    render(<Sheet />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit KITCHEN details' }));
    expect(screen.getByText('Private to you. Never shown on a published screenplay.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: " Mara's kitchen " } });
    fireEvent.change(screen.getByLabelText('Address'), { target: { value: '12 Elm Row' } });
    fireEvent.change(screen.getByLabelText('Scouting notes'), { target: { value: 'Loud\nfridge' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save details' }));
    const card = document.getElementById(locationCardId(INDEX.locations[0].key))!;
    expect(within(card).getByRole('heading').textContent).toBe("Mara's kitchen");
    expect(card.textContent).toContain('In the script: KITCHEN');
    expect(card.textContent).toContain('Address12 Elm Row');
    expect(card.textContent).toContain('ScoutingLoud\nfridge');
    expect(screen.getByRole('button', { name: "Open Mara's kitchen on the locations sheet" })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: "Edit Mara's kitchen details" }));
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'KITCHEN' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save details' }));
    expect(within(card).getByRole('heading').textContent).toBe('KITCHEN');
    expect(card.textContent).not.toContain('In the script');
  });

  it('centres the highlighted place', () => {
    render(<Sheet highlighted={INDEX.locations[1].key} />);
    const street = document.getElementById(locationCardId(INDEX.locations[1].key));
    expect(scrolled).toEqual([street]);
    expect(street?.className).toContain('writer-card--highlighted');
  });
});

describe('LocationDetailsForm', () => {
  it('without production notes offers sign-in and saves no address or notes', () => {
    const onSave = vi.fn();
    render(
      <LocationDetailsForm
        locationKey="KITCHEN"
        scriptName="KITCHEN"
        details={{ location_key: 'KITCHEN', display_name: null, description: null, address: 'Old', scouting_notes: 'Old' }}
        signUpHref="https://quorvallen.com/signup?from=desktop"
        onCancel={vi.fn()}
        onSave={onSave}
      />,
    );
    expect(screen.getByRole('link', { name: 'Sign in' }).getAttribute('href')).toBe('https://quorvallen.com/signup?from=desktop');
    expect((screen.getByLabelText('Address') as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '  ' } });
    fireEvent.change(screen.getByLabelText('Description'), { target: { value: ' Bright. ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save details' }));
    expect(onSave).toHaveBeenCalledWith({
      location_key: 'KITCHEN',
      display_name: null,
      description: 'Bright.',
      address: null,
      scouting_notes: null,
    });
  });
});
