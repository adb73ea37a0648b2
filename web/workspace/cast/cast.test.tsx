import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveProfile } from '../app/inMemoryStores';
import { recordScrolling } from '../testing/scrollRecorder';
import { mergeCharacterProfiles } from '../../screenplay/cast';
import type { Breakdown, CharacterProfile } from '../../screenplay/castTypes';
import { CastPanel, castCardId } from './CastPanel';
import { CastRail } from './CastRail';
import { CharacterProfileForm } from './CharacterProfileForm';

let scrolled: Element[] = [];
beforeEach(() => {
  scrolled = recordScrolling().intoView;
});
afterEach(cleanup);

const BREAKDOWN: Breakdown = {
  title: 'Night',
  characters: [
    { name: 'MARA', lines: 9, kind: 'person', members: [], intro: 'a tired woman in her forties', gender: 'female', age: '40s' },
    { name: 'MARA AND JOHN', lines: 1, kind: 'group', members: ['MARA', 'JOHN'] },
    { name: 'JOHN', lines: 0, kind: 'person', members: [], gender: 'unknown' },
  ],
  stats: { sceneCount: 2, pageCount: 1, totalLines: 40, totalWords: 300 },
};

const EMPTY: Breakdown = { title: 'x', characters: [], stats: { sceneCount: 0, pageCount: 0, totalLines: 0, totalWords: 0 } };

/** The root's keeping of profiles over the real save rule, merged into the rail as the pane does. */
function Sheet({ breakdown = BREAKDOWN, highlighted = null as string | null, active = true }) {
  const [profiles, setProfiles] = useState<CharacterProfile[]>([]);
  return (
    <>
      <CastRail breakdown={mergeCharacterProfiles(breakdown, profiles)} onCharacterSelect={vi.fn()} />
      <CastPanel
        breakdown={breakdown}
        highlightedCharacter={highlighted}
        isActive={active}
        profiles={profiles}
        onProfileSave={(profile) => setProfiles((list) => saveProfile(list, profile))}
        note={{ lead: 'Character details and portraits are on', link: { label: 'quorvallen.com', href: 'https://quorvallen.com/home' } }}
      />
    </>
  );
}

describe('the cast views', () => {
  it('show the empty texts for a script without dialogue', () => {
    render(<Sheet breakdown={EMPTY} />);
    expect(screen.getByText(/^No speaking characters yet\. Put a character name/)).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'No speaking characters yet' })).toBeTruthy();
  });

  it('rank the characters with their share, description and chips', () => {
    render(<Sheet />);
    expect(screen.getByText('3 characters · 10 cues · 2 scenes · 1 page')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'quorvallen.com' }).getAttribute('href')).toBe('https://quorvallen.com/home');
    const mara = document.getElementById(castCardId('MARA'))!;
    expect(mara.textContent).toContain('9 (90%)');
    expect(mara.textContent).toContain('“a tired woman in her forties”');
    expect(within(mara).getByText('Female')).toBeTruthy();
    expect(within(mara).getByText('40s')).toBeTruthy();
    const group = document.getElementById(castCardId('MARA AND JOHN'))!;
    expect(within(group).getByText('Group')).toBeTruthy();
    expect(group.textContent).toContain('Spoken together. This cue does not say who by.');
    const john = document.getElementById(castCardId('JOHN'))!;
    expect(john.textContent).toContain('No description found in the action lines.');
    expect(within(john).queryByText('unknown')).toBeNull();
    // A character with no share still shows a sliver of a bar.
    expect((john.querySelector('.writer-share__fill') as HTMLElement).style.width).toBe('2%');
  });

  it('saves a profile with its name trimmed, shows it on the card and the rail, and replaces it on a second save', () => {
    render(<Sheet />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit MARA profile' }));
    const name = screen.getByLabelText('Canonical name') as HTMLInputElement;
    expect(name.value).toBe('MARA');
    fireEvent.change(name, { target: { value: '  Mara Quint  ' } });
    fireEvent.change(screen.getByLabelText('Gender'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Age range'), { target: { value: ' early 40s ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect(screen.queryByLabelText('Canonical name')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Mara Quint' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Open Mara Quint on the cast sheet' })).toBeTruthy();
    // "Use script inference" stores no gender, so the script's own guess still shows.
    const card = document.getElementById(castCardId('MARA'))!;
    expect(within(card).getByText('Female')).toBeTruthy();
    expect(within(card).getByText('early 40s')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Edit Mara Quint profile' }));
    expect((screen.getByLabelText('Canonical name') as HTMLInputElement).value).toBe('Mara Quint');
    fireEvent.change(screen.getByLabelText('Canonical name'), { target: { value: 'Mara' } });
    fireEvent.change(screen.getByLabelText('Gender'), { target: { value: 'nonbinary' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect(screen.getByRole('heading', { name: 'Mara' })).toBeTruthy();
    expect(within(document.getElementById(castCardId('MARA'))!).getByText('Nonbinary')).toBeTruthy();
  });

  it('cancels without saving and refuses a blank name', () => {
    render(<Sheet />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit JOHN profile' }));
    fireEvent.change(screen.getByLabelText('Canonical name'), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Save profile' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(screen.getByLabelText('Canonical name').closest('form')!);
    expect(screen.getByLabelText('Canonical name')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByLabelText('Canonical name')).toBeNull();
    expect(screen.getByRole('heading', { name: 'JOHN' })).toBeTruthy();
  });

  it('centres the highlighted card when the sheet is showing', () => {
    const { rerender } = render(<Sheet highlighted="JOHN" active={false} />);
    expect(scrolled).toEqual([]);
    rerender(<Sheet highlighted="JOHN" active />);
    expect(scrolled).toEqual([document.getElementById(castCardId('JOHN'))]);
    expect(document.getElementById(castCardId('JOHN'))!.className).toContain('writer-card--highlighted');
  });
});

describe('CharacterProfileForm', () => {
  const profile: CharacterProfile = {
    cue_name: 'MARA',
    canonical_name: 'Mara',
    gender: 'female',
    age_range: null,
    description: null,
    background: null,
  };

  it('turns green at exactly twenty words of description', () => {
    render(<CharacterProfileForm cueName="MARA" onCancel={vi.fn()} onSave={vi.fn()} />);
    const description = screen.getByLabelText('Description');
    fireEvent.change(description, { target: { value: Array(19).fill('word').join(' ') } });
    expect(screen.getByText('19/20 words').className).not.toContain('--enough');
    fireEvent.change(description, { target: { value: Array(20).fill('word').join(' ') } });
    expect(screen.getByText('20/20 words — enough to draw from').className).toContain('writer-word-badge--enough');
  });

  it('takes a profile changed from outside while untouched, and keeps the writer’s edits otherwise', () => {
    const { rerender } = render(<CharacterProfileForm cueName="MARA" profile={profile} onCancel={vi.fn()} onSave={vi.fn()} />);
    rerender(<CharacterProfileForm cueName="MARA" profile={{ ...profile, age_range: '40s' }} onCancel={vi.fn()} onSave={vi.fn()} />);
    expect((screen.getByLabelText('Age range') as HTMLInputElement).value).toBe('40s');
    fireEvent.change(screen.getByLabelText('Canonical name'), { target: { value: 'Mara Q.' } });
    rerender(<CharacterProfileForm cueName="MARA" profile={{ ...profile, age_range: '50s' }} onCancel={vi.fn()} onSave={vi.fn()} />);
    expect((screen.getByLabelText('Canonical name') as HTMLInputElement).value).toBe('Mara Q.');
    expect((screen.getByLabelText('Age range') as HTMLInputElement).value).toBe('40s');
  });

  it('saves every field trimmed, empty ones as null', () => {
    const onSave = vi.fn();
    render(<CharacterProfileForm cueName="MARA" onCancel={vi.fn()} onSave={onSave} />);
    fireEvent.change(screen.getByLabelText('Gender'), { target: { value: 'unknown' } });
    fireEvent.change(screen.getByLabelText('Description'), { target: { value: '  Tall.  ' } });
    fireEvent.change(screen.getByLabelText('Background / backstory'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect(onSave).toHaveBeenCalledWith({
      cue_name: 'MARA',
      canonical_name: 'MARA',
      gender: 'unknown',
      age_range: null,
      description: 'Tall.',
      background: null,
    });
  });
});
