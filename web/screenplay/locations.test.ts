import { describe, expect, it } from 'vitest';
import { indexLocations, locationKey, parseSceneHeading } from './locations';
import type { SceneEntry } from './previewTypes';

describe('parseSceneHeading', () => {
  const base = { modifiers: [], sceneNumber: null, forced: false, timeOfDay: null };
  it.each([
    ['INT. KITCHEN - NIGHT', { setting: 'INT', locationName: 'KITCHEN', locationKey: 'KITCHEN', timeOfDay: 'NIGHT' }],
    [
      'EXT. CITY STREET - MOVING - DAY (FLASHBACK)',
      { setting: 'EXT', locationName: 'CITY STREET', locationKey: 'CITY STREET', timeOfDay: 'DAY', modifiers: ['MOVING', 'FLASHBACK'] },
    ],
    ['INT. HOUSE - KITCHEN - DAY', { setting: 'INT', locationName: 'HOUSE - KITCHEN', locationKey: 'HOUSE - KITCHEN', timeOfDay: 'DAY' }],
    ['INT. HOUSE—DAY', { setting: 'INT', locationName: 'HOUSE', locationKey: 'HOUSE', timeOfDay: 'DAY' }],
    ['INT. HOUSE-DAY', { setting: 'INT', locationName: 'HOUSE-DAY', locationKey: 'HOUSE-DAY' }],
    ['I/E CAR - CONTINUOUS', { setting: 'INT/EXT', locationName: 'CAR', locationKey: 'CAR', timeOfDay: 'CONTINUOUS' }],
    ['INT./EXT. CAR - CONTINUOUS', { setting: 'INT/EXT', locationName: 'CAR', locationKey: 'CAR', timeOfDay: 'CONTINUOUS' }],
    ['ext / int car', { setting: 'INT/EXT', locationName: 'car', locationKey: 'CAR' }],
    ['EST. HARBOUR - DAWN', { setting: 'EXT', locationName: 'HARBOUR', locationKey: 'HARBOUR', timeOfDay: 'DAWN' }],
    ['.KITCHEN', { setting: null, locationName: 'KITCHEN', locationKey: 'KITCHEN', forced: true }],
    ['INT. - DAY', { setting: 'INT', locationName: '', locationKey: '', timeOfDay: 'DAY' }],
    ['INT. DINER - TWO HOURS LATER', { setting: 'INT', locationName: 'DINER', locationKey: 'DINER', timeOfDay: 'TWO HOURS LATER' }],
    ['INT. DINER - LATER THAT NIGHT', { setting: 'INT', locationName: 'DINER - LATER THAT NIGHT', locationKey: 'DINER - LATER THAT NIGHT' }],
    ['INT. BARN - LATE NIGHT', { setting: 'INT', locationName: 'BARN', locationKey: 'BARN', timeOfDay: 'LATE NIGHT' }],
    [
      'INT.  Joe’s Bar,  - DREAM - PRESENT DAY #7A#',
      { setting: 'INT', locationName: 'Joe’s Bar', locationKey: "JOE'S BAR", modifiers: ['DREAM', 'PRESENT DAY'], sceneNumber: '7A' },
    ],
    ['INT. STUDIO - FLASHBACK - BOOTH', { setting: 'INT', locationName: 'STUDIO - BOOTH', locationKey: 'STUDIO - BOOTH', modifiers: ['FLASHBACK'] }],
    ['INTERIOR OF A CAR', { setting: null, locationName: 'INTERIOR OF A CAR', locationKey: 'INTERIOR OF A CAR' }],
    ['EXT. FIELD (DAWN) - NIGHT', { setting: 'EXT', locationName: 'FIELD', locationKey: 'FIELD', timeOfDay: 'NIGHT', modifiers: ['DAWN'] }],
  ])('%j', (heading, expected) => {
    expect(parseSceneHeading(heading)).toEqual({ ...base, ...expected });
  });

  it.each(['', '   \t '])('gives null for the blank heading %j', (heading) => {
    expect(parseSceneHeading(heading)).toBeNull();
  });
});

describe('locationKey', () => {
  it.each([
    ['Joe’s Bar', "JOE'S BAR"],
    ['“The” `Spot`', `"THE" 'SPOT'`],
    ['house -- kitchen.', 'HOUSE - KITCHEN'],
    ['  a   b  ', 'A B'],
    ['სამზარეულო - ღამე', 'სამზარეულო - ღამე'],
    ['ბაღი / garden', 'ბაღი / GARDEN'],
    ['cafe\u0301', 'CAF\u00c9'],
  ])('%j gives %j', (text, key) => {
    expect(locationKey(text)).toBe(key);
  });
});

describe('indexLocations', () => {
  const scene = (sceneNo: number, heading: string): SceneEntry => ({ sceneNo, heading, anchor: `scene-${sceneNo}`, lineNumber: sceneNo * 10 });

  it('groups scenes by location, keeping first names, settings and times', () => {
    const index = indexLocations([
      scene(1, 'INT. Joe’s Bar - DAY'),
      scene(2, '.KITCHEN'),
      scene(3, "EXT. JOE'S BAR - NIGHT"),
      scene(4, 'INT. - DAY'),
      scene(5, 'INT. JOE’S BAR - DAY'),
    ]);
    expect(index.sceneCount).toBe(5);
    expect(index.locations).toEqual([
      {
        key: "JOE'S BAR",
        name: 'Joe’s Bar',
        settings: ['INT', 'EXT'],
        timesOfDay: ['DAY', 'NIGHT'],
        scenes: [
          { sceneNo: 1, heading: 'INT. Joe’s Bar - DAY', lineNumber: 10, setting: 'INT', timeOfDay: 'DAY' },
          { sceneNo: 3, heading: "EXT. JOE'S BAR - NIGHT", lineNumber: 30, setting: 'EXT', timeOfDay: 'NIGHT' },
          { sceneNo: 5, heading: 'INT. JOE’S BAR - DAY', lineNumber: 50, setting: 'INT', timeOfDay: 'DAY' },
        ],
      },
    ]);
    expect(index.otherHeadings).toEqual([
      { sceneNo: 2, heading: '.KITCHEN', lineNumber: 20, setting: null, timeOfDay: null },
      { sceneNo: 4, heading: 'INT. - DAY', lineNumber: 40, setting: 'INT', timeOfDay: 'DAY' },
    ]);
  });

  it('takes a name typed with letter and mark and with the composed letter as one location, named as first typed', () => {
    const index = indexLocations([scene(1, 'INT. CAFE\u0301 - DAY'), scene(2, 'EXT. CAF\u00c9 - NIGHT'), scene(3, 'INT. Caf\u00e9 - DAY')]);
    expect(index.locations.map(({ key, name, settings, scenes }) => [key, name, settings, scenes.length])).toEqual([
      ['CAF\u00c9', 'CAFE\u0301', ['INT', 'EXT'], 3],
    ]);
  });

  it('gives an empty index for no scenes', () => {
    expect(indexLocations([])).toEqual({ locations: [], otherHeadings: [], sceneCount: 0 });
  });
});
