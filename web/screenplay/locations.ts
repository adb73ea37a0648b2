// Scene headings read the way a production breakdown reads them, and the
// script's scenes grouped by location.

import { pageUpperCase } from './letterCase';
import type { LocationIndex, LocationSceneRef, SceneHeadingParts, SceneSetting, ScriptLocation } from './locationTypes';
import type { SceneEntry } from './previewTypes';

const SCENE_NUMBER_MARK = /\s*#([\p{L}\p{N}_.-]+)#\s*$/u;
const FORCING_DOT = /^\.(?!\.)/;
const SETTING_PREFIX =
  /^(?:(?:INT\.?\s*\/\s*EXT|EXT\.?\s*\/\s*INT|I\.?\s*\/\s*E|E\.?\s*\/\s*I)\.?|(?:INT|EXT|EST)\.?)(?=[\s.\-\u2013\u2014]|$)/i;
const AFTER_PREFIX = /^[\s.\-\u2013\u2014]*/;
const DASH = /[-\u2013\u2014]/;
const PARENTHESISED = /\(([^)]*)\)/g;
/** En or em dash runs, two or more hyphens, or a hyphen standing between spaces. */
const PART_SEPARATOR = /\s*(?:[\u2013\u2014]+|-{2,})\s*|\s+-\s+/;
const TRAILING_PUNCTUATION = /[.,;:]+$/;

const TIMES = new Set([
  'DAY',
  'DAYTIME',
  'NIGHT',
  'NIGHTTIME',
  'MORNING',
  'AFTERNOON',
  'EVENING',
  'DAWN',
  'DUSK',
  'SUNRISE',
  'SUNSET',
  'NOON',
  'MIDDAY',
  'MIDNIGHT',
  'TWILIGHT',
  'MAGIC HOUR',
  'GOLDEN HOUR',
  'CONTINUOUS',
  'CONTD',
  "CONT'D",
  'SAME',
  'SAME TIME',
  'SIMULTANEOUS',
  'LATER',
]);
const RELATIVE_LATER = /^[A-Z0-9' ]+ LATER$/;

const MODIFIERS = new Set([
  'MOVING',
  'FLASHBACK',
  'DREAM',
  'DREAM SEQUENCE',
  'FANTASY',
  'PRESENT',
  'PRESENT DAY',
  'ESTABLISHING',
  'ESTABLISHING SHOT',
  'INTERCUT',
  'BLACK AND WHITE',
  'B&W',
]);

function straightenQuotes(text: string): string {
  return text.replace(/[\u2018\u2019`]/g, "'").replace(/[\u201C\u201D]/g, '"');
}

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

function trimPart(text: string): string {
  return text.replace(TRAILING_PUNCTUATION, '').trim();
}

/**
 * Text in the form heading parts are compared in: capitals, one space, straight quotes, and
 * composed, so "É" typed as one letter or as "E" and its accent (the same to a reader) is one.
 */
function comparable(text: string): string {
  return pageUpperCase(collapse(straightenQuotes(text))).normalize('NFC');
}

/** One heading part in the form it is compared in. */
function normalizePart(text: string): string {
  return trimPart(comparable(text));
}

/** The form under which a location is grouped and its details are kept. */
export function locationKey(text: string): string {
  return comparable(text)
    .split(PART_SEPARATOR)
    .map(trimPart)
    .filter((part) => part !== '')
    .join(' - ');
}

function isTimeOfDay(part: string): boolean {
  const bare = part.replace(/^(?:EARLY|LATE)\s+/, '');
  return TIMES.has(bare) || RELATIVE_LATER.test(part);
}

function settingOf(prefix: string): SceneSetting {
  if (prefix.includes('/')) return 'INT/EXT';
  return /^I/i.test(prefix) ? 'INT' : 'EXT';
}

export function parseSceneHeading(heading: string): SceneHeadingParts | null {
  let text = collapse(heading);
  if (!text) return null;

  let sceneNumber: string | null = null;
  const mark = SCENE_NUMBER_MARK.exec(text);
  if (mark) {
    sceneNumber = mark[1];
    text = text.slice(0, mark.index);
  }

  const forced = FORCING_DOT.test(text);
  if (forced) text = text.slice(1);

  let setting: SceneSetting | null = null;
  let dashAfterPrefix = false;
  const prefix = SETTING_PREFIX.exec(text);
  if (prefix) {
    setting = settingOf(prefix[0]);
    text = text.slice(prefix[0].length);
    const run = AFTER_PREFIX.exec(text)?.[0] ?? '';
    dashAfterPrefix = DASH.test(run);
    text = text.slice(run.length);
  }

  const modifiers: string[] = [];
  text = text.replace(PARENTHESISED, (_, inside: string) => {
    const modifier = normalizePart(inside);
    if (modifier) modifiers.push(modifier);
    return ' ';
  });

  const parts = text
    .split(PART_SEPARATOR)
    .map((part) => part.trim())
    .filter((part) => part !== '');

  const times: string[] = [];
  const peeledModifiers: string[] = [];
  while (parts.length > (dashAfterPrefix ? 0 : 1)) {
    const part = normalizePart(parts[parts.length - 1]);
    if (isTimeOfDay(part)) times.unshift(part);
    else if (MODIFIERS.has(part)) peeledModifiers.unshift(part);
    else break;
    parts.pop();
  }
  modifiers.unshift(...peeledModifiers);

  const location: string[] = [];
  parts.forEach((part, index) => {
    const normalized = normalizePart(part);
    if (index > 0 && MODIFIERS.has(normalized)) modifiers.push(normalized);
    else location.push(part);
  });
  const locationName = location
    .map(trimPart)
    .filter((part) => part !== '')
    .join(' - ');

  return {
    setting,
    locationName,
    locationKey: locationKey(locationName),
    timeOfDay: times.length > 0 ? times.join(' - ') : null,
    modifiers,
    sceneNumber,
    forced,
  };
}

export interface LocationIndexer {
  /** The next scenes, in script order. */
  add(scenes: readonly SceneEntry[]): void;
  /** The index of every scene added so far. */
  index(): LocationIndex;
}

/** Builds the index a part of the scenes at a time, for a script too long to read in one go. */
export function locationIndexer(): LocationIndexer {
  const locations = new Map<string, ScriptLocation>();
  const otherHeadings: LocationSceneRef[] = [];
  let sceneCount = 0;
  // A script's headings repeat (a long one's 24,000 scenes have a few hundred headings): each is read once.
  const read = new Map<string, SceneHeadingParts | null>();
  const partsOf = (heading: string): SceneHeadingParts | null => {
    let parts = read.get(heading);
    if (parts === undefined) {
      parts = parseSceneHeading(heading);
      read.set(heading, parts);
    }
    return parts;
  };
  return {
    add(scenes) {
      sceneCount += scenes.length;
      for (const scene of scenes) {
        const parts = partsOf(scene.heading);
        const ref: LocationSceneRef = {
          sceneNo: scene.sceneNo,
          heading: scene.heading,
          lineNumber: scene.lineNumber,
          setting: parts?.setting ?? null,
          timeOfDay: parts?.timeOfDay ?? null,
        };
        if (!parts || !parts.setting || !parts.locationKey) {
          otherHeadings.push(ref);
          continue;
        }
        let location = locations.get(parts.locationKey);
        if (!location) {
          location = { key: parts.locationKey, name: parts.locationName, settings: [], timesOfDay: [], scenes: [] };
          locations.set(parts.locationKey, location);
        }
        if (!location.settings.includes(parts.setting)) location.settings.push(parts.setting);
        if (parts.timeOfDay && !location.timesOfDay.includes(parts.timeOfDay)) location.timesOfDay.push(parts.timeOfDay);
        location.scenes.push(ref);
      }
    },
    index: () => ({ locations: [...locations.values()], otherHeadings, sceneCount }),
  };
}

export function indexLocations(scenes: readonly SceneEntry[]): LocationIndex {
  const indexer = locationIndexer();
  indexer.add(scenes);
  return indexer.index();
}
