// Who is in the script: the speaking characters counted from the cues, group
// cues shared out to their members, and from the action lines a short
// introduction, an age range and a gender for each person.

import { stripDualMarker } from './classifier';
import { pageUpperCase } from './letterCase';
import type { Breakdown, CastGender, CastMember, CharacterProfile, ScriptStats } from './castTypes';
import type { ScriptToken } from './tokenTypes';

export const MIN_DESCRIPTION_WORDS = 20;

export const DESCRIPTION_PROMPTS = [
  'What would you notice about them from across a room?',
  'How do they carry themselves — and what are they wearing?',
  'What does their face tell you before they speak?',
] as const;

export const DESCRIPTION_EXAMPLE =
  "Mid-forties, broad-shouldered, a boxer's flattened nose. Wears a suit that fit him ten years ago. Watchful, tired around the eyes, and never quite still.";

const COLLECTIVE_CUE = /^(?:BOTH|ALL|EVERYONE|EVERYBODY|TOGETHER|IN UNISON|THE REST|THE OTHERS)(?![\p{L}\p{N}\p{M}_])/u;
const GROUP_JOINER = /\s*(?:(?<![\p{L}\p{N}\p{M}_])and(?![\p{L}\p{N}\p{M}_])|&|\+|,)\s*/iu;

const ACTION_VERBS = new Set(
  (
    'adjust answer appear approach arrive back blink block blow break breathe bring brush burst carry catch check clear ' +
    'climb close come cross crouch cry cut dial drag draw drink drive drop duck eat embrace enter exit fall find finish ' +
    'flinch flip fold follow freeze frown gesture get give glance go grab grin hand hang have head hesitate hit hold hug ' +
    'hurry jump kick kiss kneel knock laugh lead lean leave lift light listen lock look lower make march move nod notice ' +
    'open pace pass pause peer pick place point pour press pull punch push put raise reach read remove return rise run ' +
    'rush say scan search set shake shove shout shrug shut sigh sip sit slam slide slip smile speak spin stand stare ' +
    'start step stop straighten stride strike stumble swallow take tap tear throw touch try tuck turn type wait wake ' +
    'walk watch wave whisper whistle wince wipe write yank'
  ).split(' '),
);

const MALE_WORDS =
  'man men male boy guy gentleman father dad son brother husband uncle grandfather grandpa nephew widower king prince waiter';
const FEMALE_WORDS =
  'woman women female girl lady mother mom daughter sister wife aunt grandmother grandma niece widow queen princess waitress actress';

// A whole word is not preceded or followed by a letter, digit, combining mark or "_".
const WORD_EDGE_BEFORE = '(?<![\\p{L}\\p{N}\\p{M}_])';
const WORD_EDGE_AFTER = '(?![\\p{L}\\p{N}\\p{M}_])';

function wordsPattern(words: string): RegExp {
  return new RegExp(`${WORD_EDGE_BEFORE}(?:${words.split(' ').join('|')})${WORD_EDGE_AFTER}`, 'iu');
}

const MALE_PATTERN = wordsPattern(MALE_WORDS);
const FEMALE_PATTERN = wordsPattern(FEMALE_WORDS);

/** Text for use inside a regular expression, matched literally. */
function escapePattern(text: string): string {
  return text.replace(/[\\^$.*+?()[\]{}|/]/g, '\\$&');
}

/** Whole-word, any-case occurrences of a name. */
function namePattern(name: string, flags = 'giu'): RegExp {
  return new RegExp(`${WORD_EDGE_BEFORE}${escapePattern(name)}${WORD_EDGE_AFTER}`, flags);
}

// ---------------------------------------------------------------------------
// Cues

/** A cue's name as typed, in capitals, without its extensions. */
function cueName(cue: string): string {
  const name = stripDualMarker(cue)
    .text.replace(/\([^)]*\)/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return pageUpperCase(name);
}

/**
 * The form a cue's name is counted under: in capitals, without extensions, and composed, so a
 * name typed once with "É" and once with "E" and its accent as a mark (the same to a reader) is one.
 */
export function normalizeCue(cue: string | null | undefined): string {
  return cue ? cueName(cue).normalize('NFC') : '';
}

export type CueGroup = { kind: 'person' } | { kind: 'group'; members: string[] };

/** Whether a cue names a group: joint named speakers, or a collective word such as ALL. */
export function classifyCueGroup(cue: string, knownPersons: ReadonlySet<string>): CueGroup {
  const parts = cue
    .split(GROUP_JOINER)
    .map((part) => pageUpperCase(part.trim()))
    .filter((part) => part !== '');
  if (parts.length >= 2 && parts.every((part) => knownPersons.has(part))) {
    return { kind: 'group', members: [...new Set(parts)] };
  }
  if (COLLECTIVE_CUE.test(cue.toUpperCase())) return { kind: 'group', members: [] };
  return { kind: 'person' };
}

function byLinesThenName(a: CastMember, b: CastMember): number {
  return b.lines - a.lines || a.name.localeCompare(b.name);
}

export function countCast(tokens: readonly ScriptToken[]): CastMember[] {
  const cueCounts = new Map<string, number>();
  // Each name as it was first typed, shown for every way it was typed.
  const typed = new Map<string, string>();
  for (const token of tokens) {
    if (token.type !== 'character' || !token.text) continue;
    const name = cueName(token.text);
    const key = name.normalize('NFC');
    if (!key) continue;
    cueCounts.set(key, (cueCounts.get(key) ?? 0) + 1);
    if (!typed.has(key)) typed.set(key, name);
  }
  const shown = (key: string) => typed.get(key) ?? key;

  const noOne = new Set<string>();
  const persons = new Set([...cueCounts.keys()].filter((key) => classifyCueGroup(key, noOne).kind === 'person'));

  const entries = new Map<string, CastMember>();
  const entry = (name: string, kind: CastMember['kind']): CastMember => {
    let member = entries.get(name);
    if (!member) {
      member = { name, lines: 0, kind, members: [] };
      entries.set(name, member);
    }
    return member;
  };
  for (const [key, count] of cueCounts) {
    const group = classifyCueGroup(key, persons);
    if (group.kind === 'person') entry(shown(key), 'person').lines += count;
    else if (group.members.length === 0) entry(shown(key), 'group').lines += count;
    else for (const member of group.members) entry(shown(member), 'person').lines += count;
  }

  const all = [...entries.values()];
  return [
    ...all.filter((member) => member.kind === 'person').sort(byLinesThenName),
    ...all.filter((member) => member.kind === 'group').sort(byLinesThenName),
  ];
}

// ---------------------------------------------------------------------------
// Introductions, ages and genders

function tidy(text: string): string {
  return text
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[\s,;:]+$/, '');
}

function startsWithActionVerb(piece: string): boolean {
  const word = /^[A-Za-z]+/.exec(piece)?.[0].toLowerCase();
  if (!word) return false;
  if (/^[A-Za-z]+\s+of(?![A-Za-z])/i.test(piece)) return false;
  return (
    ACTION_VERBS.has(word) ||
    (word.endsWith('s') && ACTION_VERBS.has(word.slice(0, -1))) ||
    (word.endsWith('es') && ACTION_VERBS.has(word.slice(0, -2)))
  );
}

/** Drops trailing clauses that are actions ("walks in") rather than description. */
export function cutActionClauses(text: string): string {
  const pieces = text.split(',').map((piece) => piece.trim());
  while (pieces.length > 0 && startsWithActionVerb(pieces[pieces.length - 1])) pieces.pop();
  return pieces.join(', ');
}

// After the name: further capitalised names joined by "," "and" "&" "+", optional punctuation, "(text)".
const FURTHER_NAME = String.raw`\p{Lu}[^\s,&+()]*(?:\s+\p{Lu}[^\s,&+()]*)*`;
const PARENTHESISED_INTRO = new RegExp(
  String.raw`^(?:\s*(?:,|\s[Aa][Nn][Dd](?=\s)|&|\+)\s*${FURTHER_NAME})*\s*[.?!,:\-]*\s*\(([^)]*)\)`,
  'u',
);
const COMMA_INTRO = /^\s*,\s*([^.!?]*)/u;
const IS_INTRO = /^\s+(?:is|was)(?![\p{L}\p{N}\p{M}_])\s*([^.!?]*)/u;

interface IntroContext {
  nameMatcher: RegExp;
  otherStarts: RegExp | null;
}

function followingTexts(line: string, nameMatcher: RegExp): string[] {
  nameMatcher.lastIndex = 0;
  return [...line.matchAll(nameMatcher)].map((match) => line.slice(match.index + match[0].length));
}

function introFromLine(line: string, context: IntroContext): string {
  const after = followingTexts(line, context.nameMatcher);
  for (const rest of after) {
    const found = PARENTHESISED_INTRO.exec(rest);
    const intro = found ? tidy(found[1]) : '';
    if (intro) return intro;
  }
  for (const rest of after) {
    const found = COMMA_INTRO.exec(rest);
    if (!found) continue;
    const text = found[1].trim();
    if (context.otherStarts?.test(text)) continue;
    const intro = tidy(cutActionClauses(text));
    if (intro) return intro;
  }
  for (const rest of after) {
    const found = IS_INTRO.exec(rest);
    const intro = found ? tidy(cutActionClauses(found[1])) : '';
    if (intro) return intro;
  }
  return '';
}

function ageRange(value: number): string | undefined {
  if (value <= 0 || value > 120) return undefined;
  if (value < 13) return 'child';
  if (value < 20) return 'teens';
  return `${Math.floor(value / 10) * 10}s`;
}

const AGE_RULES: Array<(text: string) => string | undefined> = [
  (text) => {
    const found = /(?<![a-z])(early|mid|late)(?:\s+|-)(\d{2})['’]?s(?![a-z0-9])/.exec(text);
    return found ? `${found[1]} ${found[2]}s` : undefined;
  },
  (text) => {
    const found = /(?<![a-z0-9])(\d{2})['’]?s(?![a-z0-9])/.exec(text);
    return found ? `${found[1]}s` : undefined;
  },
  (text) => {
    const found = /(?<![0-9])(\d{1,3})[\s-]?year[\s-]?old/.exec(text);
    return found ? ageRange(Number(found[1])) : undefined;
  },
  (text) => (/^\s*\d{1,3}\s*$/.test(text) ? ageRange(Number(text.trim())) : undefined),
  (text) => {
    const found = /\((\d{1,3})\)/.exec(text);
    return found ? ageRange(Number(found[1])) : undefined;
  },
  (text) => (wordsPattern('elderly senior aged old older').test(text) ? '60s+' : undefined),
  (text) => (wordsPattern('teenage teenager teenaged teen teens adolescent').test(text) ? 'teens' : undefined),
  (text) => (wordsPattern('child kid boy girl toddler baby infant').test(text) ? 'child' : undefined),
  (text) => (wordsPattern('young youthful').test(text) ? '20s' : undefined),
];

/** An age range read from a description or a cue: "mid 30s", "child", "60s+"... */
export function ageFromText(text: string | undefined): string | undefined {
  if (!text) return undefined;
  const lower = text.toLowerCase();
  for (const rule of AGE_RULES) {
    const age = rule(lower);
    if (age) return age;
  }
  return undefined;
}

function genderFromText(text: string | undefined): 'male' | 'female' | undefined {
  if (!text) return undefined;
  const male = MALE_PATTERN.test(text);
  const female = FEMALE_PATTERN.test(text);
  if (male && !female) return 'male';
  if (female && !male) return 'female';
  return undefined;
}

function genderFromReflexives(name: string, lines: readonly string[]): CastGender {
  const reflexive = new RegExp(`${WORD_EDGE_BEFORE}${escapePattern(name)}\\s+(himself|herself)${WORD_EDGE_AFTER}`, 'giu');
  let himself = 0;
  let herself = 0;
  for (const line of lines) {
    for (const match of line.matchAll(reflexive)) {
      if (match[1].toLowerCase() === 'himself') himself++;
      else herself++;
    }
  }
  if (himself > herself) return 'male';
  if (herself > himself) return 'female';
  return 'unknown';
}

export function describeCast(members: readonly CastMember[], actionLines: readonly string[]): CastMember[] {
  // Names and action compared composed, however either was typed.
  const lines = actionLines.filter((line) => line.trim() !== '').map((line) => line.normalize('NFC'));
  const matchers = members.map((member) => namePattern(member.name.normalize('NFC')));
  // Which members each action line mentions, worked out once for all members.
  const mentionedBy: number[][] = lines.map((line) =>
    matchers.flatMap((matcher, index) => {
      matcher.lastIndex = 0;
      return matcher.test(line) ? [index] : [];
    }),
  );

  return members.map((member, index) => {
    if (member.kind !== 'person') return member;
    const mentions: string[] = [];
    const exclusive: string[] = [];
    lines.forEach((line, lineIndex) => {
      const mentioned = mentionedBy[lineIndex];
      if (!mentioned.includes(index)) return;
      mentions.push(line);
      if (mentioned.length === 1) exclusive.push(line);
    });

    const others = members.filter((_, other) => other !== index).map((other) => other.name.normalize('NFC'));
    const context: IntroContext = {
      nameMatcher: matchers[index],
      otherStarts:
        others.length > 0
          ? new RegExp(`^(?:${others.map(escapePattern).join('|')})${WORD_EDGE_AFTER}`, 'iu')
          : null,
    };
    let intro = '';
    for (const line of mentions) {
      intro = introFromLine(line, context);
      if (intro) break;
    }

    const described: CastMember = { ...member };
    if (intro) described.intro = intro;
    const age = ageFromText(intro) ?? ageFromText(member.name);
    if (age) described.age = age;
    described.gender =
      genderFromText(intro) ?? genderFromText(member.name) ?? genderFromReflexives(member.name.normalize('NFC'), exclusive);
    return described;
  });
}

// ---------------------------------------------------------------------------
// Statistics and the breakdown

function wordsOf(text: string): string[] {
  const trimmed = text.trim();
  return trimmed ? trimmed.split(/\s+/) : [];
}

export function countWords(text: string | null | undefined): number {
  if (!text) return 0;
  return wordsOf(text).filter((word) => /[\p{L}\p{N}]/u.test(word)).length;
}

export function scriptStats(tokens: readonly ScriptToken[]): ScriptStats {
  let sceneCount = 0;
  let totalLines = 0;
  let totalWords = 0;
  for (const token of tokens) {
    if (token.type === 'scene_heading' || token.type === 'scene') sceneCount++;
    else if ((token.type === 'dialogue' || token.type === 'action') && token.text) {
      totalLines++;
      totalWords += wordsOf(token.text).length;
    }
  }
  return { sceneCount, pageCount: Math.max(1, Math.ceil(totalWords / 250)), totalLines, totalWords };
}

export interface BreakdownOptions {
  title?: string | null;
  pageCount?: number;
}

export function buildBreakdown(tokens: readonly ScriptToken[], options: BreakdownOptions = {}): Breakdown {
  const actionLines = tokens.filter((token) => token.type === 'action' && token.text).map((token) => token.text as string);
  const stats = scriptStats(tokens);
  return {
    title: options.title || 'Unknown Title',
    characters: describeCast(countCast(tokens), actionLines),
    stats: options.pageCount === undefined ? stats : { ...stats, pageCount: options.pageCount },
  };
}

export function mergeCharacterProfiles(breakdown: Breakdown, profiles: readonly CharacterProfile[]): Breakdown {
  const byCue = new Map<string, CharacterProfile>();
  for (const profile of profiles) byCue.set(normalizeCue(profile.cue_name), profile);
  if (byCue.size === 0) return breakdown;
  return {
    ...breakdown,
    characters: breakdown.characters.map((character) => {
      const profile = byCue.get(normalizeCue(character.name));
      if (!profile) return character;
      const merged: CastMember = { ...character };
      if (typeof profile.canonical_name === 'string') merged.canonicalName = profile.canonical_name;
      if (profile.gender != null) merged.gender = profile.gender;
      if (profile.age_range != null) merged.age = profile.age_range;
      if (profile.description != null) merged.intro = profile.description;
      if (profile.background != null) merged.background = profile.background;
      return merged;
    }),
  };
}
