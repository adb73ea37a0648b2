export type TalentSceneId = 'deadline-at-dawn' | 'love-in-act-three';

export interface Subtitle {
  text: string;
  /** Milliseconds after the scene starts. */
  from: number;
  to: number;
}

export interface TalentScenePlan {
  id: TalentSceneId;
  title: string;
  subtitles: readonly Subtitle[];
  /** Other moments within the scene when its drawing changes. */
  beats: readonly number[];
}

/** When, within "Love in Act Three", she has arrived and when the umbrella opens. */
export const LOVE_BEATS = { arrived: 1900, umbrella: 2000 } as const;

export const TALENT_SCENES: readonly TalentScenePlan[] = [
  {
    id: 'deadline-at-dawn',
    title: 'Deadline at Dawn',
    subtitles: [{ text: "This town ain't big enough for two drafts.", from: 200, to: 3800 }],
    beats: [],
  },
  {
    id: 'love-in-act-three',
    title: 'Love in Act Three',
    subtitles: [
      { text: 'You came back.', from: 200, to: 1900 },
      { text: "I never left... the writers' room.", from: 2000, to: 3900 },
    ],
    beats: [LOVE_BEATS.arrived, LOVE_BEATS.umbrella],
  },
];

export type RandomSource = () => number;

/** A scene at random, never the one shown last. */
export function pickTalentScene(last: TalentSceneId | null, random: RandomSource): TalentScenePlan {
  const choices = TALENT_SCENES.filter((scene) => scene.id !== last);
  return choices[Math.min(choices.length - 1, Math.floor(random() * choices.length))];
}

/** Milliseconds from the finale's start. */
export const TALENT_TIMELINE = {
  title: 1800,
  scene: 3000,
  wrap: 7000,
  leave: 8000,
  done: 8400,
  stillCard: 1800,
  stillDone: 6800,
} as const;

export type TalentStage = 'waiting' | 'title' | 'scene' | 'wrap' | 'leaving' | 'still' | 'over';

export function talentStage(elapsed: number, reducedMotion: boolean): TalentStage {
  const t = TALENT_TIMELINE;
  if (reducedMotion) {
    if (elapsed < t.stillCard) return 'waiting';
    return elapsed < t.stillDone ? 'still' : 'over';
  }
  if (elapsed < t.title) return 'waiting';
  if (elapsed < t.scene) return 'title';
  if (elapsed < t.wrap) return 'scene';
  if (elapsed < t.leave) return 'wrap';
  return elapsed < t.done ? 'leaving' : 'over';
}

/** The subtitle showing a given time into the scene, if any. */
export function subtitleAt(scene: TalentScenePlan, sceneElapsed: number): string | null {
  const line = scene.subtitles.find((s) => sceneElapsed >= s.from && sceneElapsed < s.to);
  return line ? line.text : null;
}

/** Every moment the finale's picture changes, in order, ending with the moment it is over. */
export function talentChangeTimes(scene: TalentScenePlan, reducedMotion: boolean): number[] {
  const t = TALENT_TIMELINE;
  if (reducedMotion) return [t.stillCard, t.stillDone];
  const within = [...scene.subtitles.flatMap((s) => [s.from, s.to]), ...scene.beats].map((ms) => t.scene + ms);
  return [...new Set([t.title, t.scene, ...within, t.wrap, t.leave, t.done])].sort((a, b) => a - b);
}

export interface CardBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

const CARD_MAX_WIDTH = 420;
const CARD_SIDE_MARGIN = 16;
const CARD_TOP = 24;

/** A 16:9 card near the top of the window, at most 420 pixels wide. */
export function talentCardBox(windowWidth: number): CardBox {
  const width = Math.max(0, Math.min(CARD_MAX_WIDTH, windowWidth - 2 * CARD_SIDE_MARGIN));
  return { left: (windowWidth - width) / 2, top: CARD_TOP, width, height: (width * 9) / 16 };
}
