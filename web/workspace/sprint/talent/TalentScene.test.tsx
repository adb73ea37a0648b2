import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SprintClockContext } from '../clock';
import { manualClock } from '../testing/manualClock';
import { TalentScene } from './TalentScene';

function renderScene(reducedMotion = false, random = () => 0) {
  const clock = manualClock();
  const onDone = vi.fn();
  const view = render(
    <SprintClockContext.Provider value={clock}>
      <TalentScene origin={{ x: 100, y: 30 }} reducedMotion={reducedMotion} onDone={onDone} random={random} />
    </SprintClockContext.Provider>,
  );
  const card = () => document.querySelector<HTMLElement>('.sprint-talent-card');
  const at = (ms: number) => act(() => clock.advance(ms - (clock.now() - start)));
  const start = clock.now();
  return { ...view, clock, onDone, card, at };
}

afterEach(cleanup);

describe('TalentScene', () => {
  it('never plays the scene it played last, whatever the random source says', () => {
    const scenes: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      const { card, at, unmount } = renderScene(false, () => 0);
      at(1800);
      scenes.push(card()!.dataset.scene!);
      unmount();
    }
    expect(new Set(scenes)).toEqual(new Set(['deadline-at-dawn', 'love-in-act-three']));
    for (let i = 1; i < scenes.length; i += 1) expect(scenes[i]).not.toBe(scenes[i - 1]);
  });

  it('plays the title card, the scene with its subtitles, the wrap, and then ends', () => {
    const { card, at, onDone } = renderScene();
    at(1799);
    expect(card()).toBeNull();
    at(1800);
    expect(screen.getByText('Quorvallen Pictures presents')).toBeTruthy();
    expect(screen.getByText('a sprint in one act')).toBeTruthy();
    at(3000);
    expect(card()!.dataset.stage).toBe('scene');
    expect(document.querySelector('.sprint-talent-card__subtitle')).toBeNull();
    at(3200);
    expect(document.querySelector('.sprint-talent-card__subtitle')?.textContent).toBeTruthy();
    at(7000);
    expect(screen.getByText('CUT!')).toBeTruthy();
    expect(screen.getByText("That's a wrap.")).toBeTruthy();
    at(8000);
    expect(card()!.dataset.stage).toBe('leaving');
    expect(onDone).not.toHaveBeenCalled();
    at(8400);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('shows a still card with the whole scene when motion is reduced', () => {
    const { card, at, onDone } = renderScene(true);
    at(1800);
    expect(card()!.dataset.stage).toBe('still');
    const scene = card()!.dataset.scene;
    const lines = scene === 'deadline-at-dawn'
      ? ["This town ain't big enough for two drafts."]
      : ['You came back.', "I never left... the writers' room."];
    for (const line of lines) expect(screen.getByText(line)).toBeTruthy();
    expect(screen.getByText("That's a wrap.")).toBeTruthy();
    at(6799);
    expect(onDone).not.toHaveBeenCalled();
    at(6800);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('starts its card from the drawing it came from', () => {
    const { card, at } = renderScene();
    at(1800);
    const width = Math.min(420, window.innerWidth - 32);
    expect(card()!.style.width).toBe(`${width}px`);
    expect(card()!.style.getPropertyValue('--from-x')).toBe(`${(100 - window.innerWidth / 2).toFixed(1)}px`);
  });
});
