import { describe, expect, it } from 'vitest';
import { MAN_WALK, WOMAN_WALK, calloutPosition, talentGait, walkX } from './talentGeometry';
import { TALENT_SCENES, pickTalentScene, subtitleAt, talentCardBox, talentChangeTimes, talentStage } from './talentScenes';

describe('talent set geometry', () => {
  it('walks each figure from its start to its side of the mark', () => {
    expect([walkX(WOMAN_WALK, 0), walkX(WOMAN_WALK, 1)]).toEqual([2, 45]);
    expect([walkX(MAN_WALK, 0), walkX(MAN_WALK, 0.5), walkX(MAN_WALK, 1)]).toEqual([9, 30.5, 52]);
  });

  it.each([
    ['idle', 'calm', 'still'],
    ['paused', 'critical', 'still'],
    ['done', 'calm', 'still'],
    ['running', 'calm', 'stroll'],
    ['running', 'hot', 'jog'],
    ['running', 'critical', 'run'],
  ] as const)('%s at %s heat is a %s gait', (phase, heat, gait) => {
    expect(talentGait(phase, heat)).toBe(gait);
  });

  it.each([
    [{ left: 500, top: 10, width: 76, height: 26 }, 1200, 538],
    [{ left: 1150, top: 10, width: 76, height: 26 }, 1200, 1090],
    [{ left: 0, top: 10, width: 76, height: 26 }, 1200, 110],
    [{ left: 0, top: 10, width: 76, height: 26 }, 180, 90],
  ])('centres the callout under the drawing, away from the sides', (box, windowWidth, x) => {
    expect(calloutPosition(box, windowWidth)).toEqual({ x, y: 48 });
  });
});

describe('talent scenes', () => {
  it('picks among all scenes at first and never the last one after that', () => {
    expect(pickTalentScene(null, () => 0).id).toBe('deadline-at-dawn');
    expect(pickTalentScene(null, () => 0.99).id).toBe('love-in-act-three');
    expect(pickTalentScene('deadline-at-dawn', () => 0).id).toBe('love-in-act-three');
    expect(pickTalentScene('love-in-act-three', () => 0.99).id).toBe('deadline-at-dawn');
  });

  it.each([
    [0, false, 'waiting'],
    [1799, false, 'waiting'],
    [1800, false, 'title'],
    [3000, false, 'scene'],
    [7000, false, 'wrap'],
    [8000, false, 'leaving'],
    [8400, false, 'over'],
    [1800, true, 'still'],
    [6799, true, 'still'],
    [6800, true, 'over'],
  ])('at %i ms (reduced motion %s) the finale is at %s', (elapsed, reduced, stage) => {
    expect(talentStage(elapsed, reduced)).toBe(stage);
  });

  it('shows each subtitle only within its window', () => {
    const love = TALENT_SCENES.find((scene) => scene.id === 'love-in-act-three')!;
    expect(subtitleAt(love, 199)).toBeNull();
    expect(subtitleAt(love, 200)).toBe('You came back.');
    expect(subtitleAt(love, 1950)).toBeNull();
    expect(subtitleAt(love, 3899)).toBe("I never left... the writers' room.");
    expect(subtitleAt(love, 3900)).toBeNull();
  });

  it('changes the picture at every boundary and ends with the finale', () => {
    const dawn = TALENT_SCENES[0];
    expect(talentChangeTimes(dawn, false)).toEqual([1800, 3000, 3200, 6800, 7000, 8000, 8400]);
    expect(talentChangeTimes(dawn, true)).toEqual([1800, 6800]);
  });

  it('keeps the card 16:9 and at most 420 pixels wide', () => {
    expect(talentCardBox(1200)).toEqual({ left: 390, top: 24, width: 420, height: 236.25 });
    expect(talentCardBox(332).width).toBe(300);
  });
});
