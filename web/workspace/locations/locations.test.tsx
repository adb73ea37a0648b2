import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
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

describe('a long list of scenes on the sheet', () => {
  // A laid-out window in jsdom: rows 30 high, a view 600 high scrolled by `scrollTop`, the place's
  // scene list 100 below the sheet's top. Only what the sheet reads is laid out.
  const ROW = 30;
  const VIEW = 600;
  const COUNT = 12_000;
  let scrollTop = 0;
  const box = (top: number, height: number) => ({ top, height, bottom: top + height, left: 0, right: 800, width: 800, x: 0, y: top, toJSON() {} }) as DOMRect;
  beforeEach(() => {
    scrollTop = 0;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function layout(this: HTMLElement) {
      if (this.dataset.testid === 'scroller') return box(0, VIEW);
      if (this.closest('.writer-location__probe')) return box(0, ROW);
      if (this.classList.contains('writer-location__scenes')) return box(100 - scrollTop, COUNT * ROW);
      return box(0, 0);
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const one = indexLocations(scenes(...Array.from({ length: COUNT }, (_, n) => `INT. HALL - ${n % 2 ? 'DAY' : 'NIGHT'}`)));
  function LongSheet({ onSceneSelect, index = one }: { onSceneSelect: (sceneNo: number) => void; index?: typeof one }) {
    return (
      <div data-testid="scroller" style={{ overflowY: 'auto' }}>
        <LocationsPanel breakdown={index} highlightedLocation={null} onSceneSelect={onSceneSelect} onDetailsSave={vi.fn()} signUpHref="" />
      </div>
    );
  }
  const list = () => document.querySelector<HTMLElement>('.writer-card .writer-location__scenes')!;
  /** The list as it stands: each drawn row's place in the whole list, and each gap's height. */
  const drawn = () =>
    Array.from(list().children, (item) =>
      item.getAttribute('aria-hidden') === 'true' ? `gap ${(item as HTMLElement).style.height}` : Number(item.getAttribute('aria-posinset')),
    );
  const scrollTo = (top: number) => {
    scrollTop = top;
    fireEvent.scroll(screen.getByTestId('scroller'));
  };

  it('draws only the rows near the view, stands the rest in as their height, and counts every row for a screen reader', () => {
    const onSceneSelect = vi.fn();
    render(<LongSheet onSceneSelect={onSceneSelect} />);
    // In view and three quarters of a view below (the list starts 100 down): rows 1 to 32 of 12,000.
    const first = drawn();
    expect(first.slice(0, 2)).toEqual([1, 2]);
    expect(first.at(-2)).toBe(32);
    expect(first.at(-1)).toBe(`gap ${(COUNT - 32) * ROW}px`);
    expect(list().querySelector('li')!.getAttribute('aria-setsize')).toBe(String(COUNT));

    // Scrolled to the end: the last place's last scene is there and opens.
    scrollTo(100 + COUNT * ROW - VIEW);
    // From three quarters of a view above it: 35 rows before the end.
    const last = drawn();
    expect(last.slice(0, 2)).toEqual([`gap ${(COUNT - 35) * ROW}px`, COUNT - 34]);
    expect(last.at(-1)).toBe(COUNT);
    fireEvent.click(screen.getByRole('button', { name: `Go to scene ${COUNT}: INT. HALL - DAY` }));
    expect(onSceneSelect).toHaveBeenCalledWith(COUNT);
    expect(document.querySelectorAll('.writer-card [aria-label^="Go to scene"]').length).toBeLessThan(60);
  });

  it('draws near the view a script that named no place when the sheet opened', () => {
    const { rerender } = render(<LongSheet onSceneSelect={vi.fn()} index={indexLocations([])} />);
    expect(screen.getByRole('heading', { name: 'No locations yet' })).toBeTruthy();
    rerender(<LongSheet onSceneSelect={vi.fn()} />);
    expect(drawn().at(-1)).toBe(`gap ${(COUNT - 32) * ROW}px`);
  });

  it('keeps the focused row wherever the view goes, so Tab goes on from it', () => {
    render(<LongSheet onSceneSelect={vi.fn()} />);
    screen.getByRole('button', { name: 'Go to scene 3: INT. HALL - NIGHT' }).focus();
    scrollTo(6000 * ROW);
    // It stays with a row either side, then a gap as high as the rows up to those near the view.
    const far = drawn();
    expect(far.slice(0, 4)).toEqual([`gap ${ROW}px`, 2, 3, 4]);
    expect(far[4]).toBe(`gap ${((far[5] as number) - 5) * ROW}px`);
    expect(far[5]).toBeGreaterThan(5900);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Go to scene 3: INT. HALL - NIGHT');
    // Focus gone elsewhere: the row goes with the others far from the view.
    act(() => (document.activeElement as HTMLElement).blur());
    scrollTo(6001 * ROW);
    expect(drawn()).not.toContain(3);
  });
});
