import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Breakdown, CastMember } from '../../screenplay/castTypes';
import { indexLocations } from '../../screenplay/locations';
import type { LocationIndex } from '../../screenplay/locationTypes';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { CastPanel, castCardId } from '../cast/CastPanel';
import { LocationsPanel } from '../locations/LocationsPanel';
import { locationCardId } from '../locations/locationDetails';
import { recordScrolling } from '../testing/scrollRecorder';
import { ROWS_UNMEASURED } from './rowWindow';
import { FIRST_ROWS, HEAD_ROWS, rowsThrough, shownOfCards } from './steppedDrawing';
import { SCENES_A_LOOK, SCENES_AT_ONCE, STEP_MS, useLocationIndex } from './useLocationIndex';

// Frames come when the test says, so each step of a sheet can be seen.
let frames: Array<() => void> = [];
let scrolled: Element[] = [];
beforeEach(() => {
  frames = [];
  scrolled = recordScrolling().intoView;
  const asked = new Map<number, () => void>();
  let lastId = 0;
  vi.stubGlobal('requestAnimationFrame', (step: () => void) => {
    const id = ++lastId;
    const run = () => {
      if (asked.delete(id)) step();
    };
    asked.set(id, run);
    frames.push(run);
    return id;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    const run = asked.get(id);
    asked.delete(id);
    frames = frames.filter((frame) => frame !== run);
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function nextFrame(): void {
  const due = frames;
  frames = [];
  act(() => due.forEach((step) => step()));
}

/** Frames until the sheet asks for none; how many it took. */
function allFrames(): number {
  let count = 0;
  while (frames.length > 0 && count < 1000) {
    nextFrame();
    count += 1;
  }
  return count;
}

describe('which rows a step draws', () => {
  it.each([
    ['nothing drawn', [2, 0, 5], 0, [-1, -1, -1]],
    ['a head only', [2, 0, 5], HEAD_ROWS, [0, -1, -1]],
    ['part of the first card', [2, 0, 5], HEAD_ROWS + 1, [1, -1, -1]],
    ['the first card whole and the next head', [2, 0, 5], 2 * HEAD_ROWS + 2, [2, 0, -1]],
    ['into the third card', [2, 0, 5], 3 * HEAD_ROWS + 4, [2, 0, 2]],
    ['all and more', [2, 0, 5], 100, [2, 0, 5]],
  ])('%s', (_, sizes, rows, shown) => {
    expect(shownOfCards(sizes, rows)).toEqual(shown);
  });

  it('counts the rows through a card, none before the first', () => {
    expect(rowsThrough([2, 0, 5], -1)).toBe(0);
    expect(rowsThrough([2, 0, 5], 1)).toBe(2 * HEAD_ROWS + 2);
    expect(rowsThrough([2, 0, 5], 2)).toBe(3 * HEAD_ROWS + 7);
  });
});

/** `places` locations, the first with `crowd` scenes and the rest with two, then a montage. */
function longIndex(places: number, crowd: number, prefix = 'PLACE'): LocationIndex {
  const headings: string[] = [];
  for (let n = 0; n < crowd; n += 1) headings.push(`INT. ${prefix} 0 - NIGHT`);
  for (let p = 1; p < places; p += 1) headings.push(`EXT. ${prefix} ${p} - DAY`, `INT. ${prefix} ${p} - NIGHT`);
  headings.push('MONTAGE');
  const entries: SceneEntry[] = headings.map((heading, index) => ({ sceneNo: index + 1, heading, anchor: `s${index + 1}`, lineNumber: index * 4 + 1 }));
  return indexLocations(entries);
}

const cardKeys = () => [...document.querySelectorAll('.writer-card')].map((card) => card.id);
const sceneLabels = () =>
  [...document.querySelectorAll('.writer-location__scene[aria-label]')].map((button) => button.getAttribute('aria-label'));
/** Each list's rows as drawn where nothing is laid out (jsdom): its first ones. */
const expectedLabels = (index: LocationIndex) =>
  [...index.locations.map((location) => location.scenes), index.otherHeadings].flatMap((list) =>
    list.slice(0, ROWS_UNMEASURED).map((scene) => `Go to scene ${scene.sceneNo}: ${scene.heading}`),
  );

function Locations({ index, highlighted = null }: { index: LocationIndex; highlighted?: string | null }) {
  return (
    <LocationsPanel
      breakdown={index}
      highlightedLocation={highlighted}
      onSceneSelect={vi.fn()}
      onDetailsSave={vi.fn()}
      signUpHref="https://quorvallen.com/signup"
    />
  );
}

describe('the Locations sheet drawn in steps', () => {
  it('draws the first screen at once, then every card in script order, the other headings last', () => {
    const index = longIndex(120, 400);
    render(<Locations index={index} />);
    const working = () => [document.querySelector('.writer-sheet')?.getAttribute('aria-busy'), document.querySelector('[role=status]')?.textContent ?? null];
    // A card counts as its head: its scene rows are drawn only near the view.
    expect(cardKeys()).toEqual(index.locations.slice(0, FIRST_ROWS / HEAD_ROWS).map((location) => locationCardId(location.key)));
    expect(document.body.textContent).not.toContain('Other headings');
    // It says it is still listing while it draws, and stops saying so once whole.
    expect(working()).toEqual(['true', 'Listing the scenes…']);
    nextFrame();
    expect(working()).toEqual(['true', 'Listing the scenes…']);
    expect(allFrames()).toBeGreaterThan(1);
    expect(cardKeys()).toEqual(index.locations.map((location) => locationCardId(location.key)));
    expect(sceneLabels()).toEqual(expectedLabels(index));
    expect(document.body.textContent).toContain('Other headings');
    expect(working()).toEqual(['false', null]);
  });

  it('a script changed while the sheet draws ends with the changed script, whole and in order', () => {
    const { rerender } = render(<Locations index={longIndex(200, 0)} />);
    nextFrame();
    const changed = longIndex(150, 30, 'ROOM');
    rerender(<Locations index={changed} />);
    allFrames();
    expect(cardKeys()).toEqual(changed.locations.map((location) => locationCardId(location.key)));
    expect(sceneLabels()).toEqual(expectedLabels(changed));
  });

  it('draws a highlighted card far down at once and brings it into view', () => {
    const index = longIndex(300, 0);
    const far = index.locations[280].key;
    render(<Locations index={index} highlighted={far} />);
    const card = document.getElementById(locationCardId(far));
    expect(card).not.toBeNull();
    expect(scrolled).toContain(card);
    allFrames();
    expect(cardKeys()).toHaveLength(index.locations.length);
  });
});

function longCast(count: number): Breakdown {
  const characters: CastMember[] = Array.from({ length: count }, (_, n) => ({
    name: `SPEAKER ${n + 1}`,
    lines: count - n,
    kind: 'person',
    members: [],
  }));
  return { title: 'Crowd', characters, stats: { sceneCount: 9, pageCount: 9, totalLines: 900, totalWords: 9000 } };
}

const castCard = (name: string) => document.getElementById(castCardId(name));

describe('the Cast sheet drawn in steps', () => {
  it('ends with every card in rank order, and a change while drawing is kept', () => {
    const { rerender } = render(<CastPanel breakdown={longCast(300)} highlightedCharacter={null} isActive onProfileSave={vi.fn()} />);
    const first = document.querySelectorAll('.writer-card').length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(300);
    nextFrame();
    const changed = longCast(320);
    changed.characters.reverse();
    rerender(<CastPanel breakdown={changed} highlightedCharacter={null} isActive onProfileSave={vi.fn()} />);
    allFrames();
    const ranks = [...document.querySelectorAll('.writer-card')].map(
      (card) => `${card.querySelector('.writer-card__rank')?.textContent} ${card.querySelector('.writer-card__name')?.textContent}`,
    );
    expect(ranks).toEqual(changed.characters.map((member, index) => `${index + 1} ${member.name}`));
  });

  it('draws a character chosen far down at once and brings the card into view', () => {
    render(<CastPanel breakdown={longCast(300)} highlightedCharacter="SPEAKER 290" isActive onProfileSave={vi.fn()} />);
    const card = castCard('SPEAKER 290');
    expect(card?.classList.contains('writer-card--highlighted')).toBe(true);
    expect(scrolled).toContain(card);
  });
});

function sceneList(count: number, prefix: string): SceneEntry[] {
  return Array.from({ length: count }, (_, index) => ({
    sceneNo: index + 1,
    heading: index % 7 === 6 ? 'MONTAGE' : `INT. ${prefix} ${index % 40} - ${index % 2 ? 'DAY' : 'NIGHT'}`,
    anchor: `s${index + 1}`,
    lineNumber: index * 3,
  }));
}

describe('the location index of a long script, read in steps', () => {
  it('reads a short list at once, and nothing while neither the sheet nor the rail shows', () => {
    const short = sceneList(50, 'ROOM');
    expect(renderHook(() => useLocationIndex(short, true)).result.current).toEqual(indexLocations(short));
    expect(renderHook(() => useLocationIndex(short, false)).result.current).toBeNull();
    expect(frames).toEqual([]);
  });

  it('reads a long list a part a frame into the same index; a change while reading ends with the changed list', () => {
    const long = sceneList(SCENES_AT_ONCE * 3 + 5, 'ROOM');
    const { result, rerender } = renderHook(({ scenes }) => useLocationIndex(scenes, true), { initialProps: { scenes: long } });
    expect(result.current).toBeNull();
    expect(allFrames()).toBeGreaterThan(0);
    expect(result.current).toEqual(indexLocations(long));
    const first = result.current;
    const changed = sceneList(SCENES_AT_ONCE * 2 + 1, 'HALL');
    rerender({ scenes: changed });
    // The last whole index stands while the new one is read.
    expect(result.current).toBe(first);
    nextFrame();
    const again = sceneList(SCENES_AT_ONCE * 2 + 2, 'CELLAR');
    rerender({ scenes: again });
    allFrames();
    expect(result.current).toEqual(indexLocations(again));
  });

  it.each([
    ['a slow machine: a look at the clock a step', STEP_MS, Math.ceil((SCENES_AT_ONCE * 3 + 5) / SCENES_A_LOOK)],
    ['a quick one: a step reads until its time is up', 1, Math.ceil((SCENES_AT_ONCE * 3 + 5) / (SCENES_A_LOOK * STEP_MS))],
  ])('reads for a step’s time, not a count of scenes: %s', (_name, msALook, steps) => {
    const long = sceneList(SCENES_AT_ONCE * 3 + 5, 'ROOM');
    let clock = 0;
    const now = () => (clock += msALook);
    const { result } = renderHook(() => useLocationIndex(long, true, undefined, now));
    expect(allFrames()).toBe(steps);
    expect(result.current).toEqual(indexLocations(long));
  });
});
