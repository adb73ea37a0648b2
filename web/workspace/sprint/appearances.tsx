import { lazy } from 'react';
import type { SprintAppearance, SprintFinaleProps } from './appearanceTypes';
import { ClassicDone, FuseDone, PopcornDone, TalentDone } from './DoneBadges';
import { POPCORN_CONFETTI, STANDARD_CONFETTI } from './confetti/confettiPresets';
import { sprintHeat } from './heat';
import type { SprintStyleId } from './styles';

// Each appearance's drawings and their styles come from a chunk of their own when it is first
// shown: the timer at rest in its plain look keeps none of them.
const ConfettiBurst = lazy(() => import('./confetti/ConfettiBurst').then((part) => ({ default: part.ConfettiBurst })));
const FuseBomb = lazy(() => import('./fuse/FuseBomb').then((part) => ({ default: part.FuseBomb })));
const PopcornPot = lazy(() => import('./popcorn/PopcornPot').then((part) => ({ default: part.PopcornPot })));
const TalentScene = lazy(() => import('./talent/TalentScene').then((part) => ({ default: part.TalentScene })));
const TalentSet = lazy(() => import('./talent/TalentSet').then((part) => ({ default: part.TalentSet })));

function StandardConfetti(props: SprintFinaleProps) {
  return <ConfettiBurst {...props} preset={STANDARD_CONFETTI} />;
}

function PopcornConfetti(props: SprintFinaleProps) {
  return <ConfettiBurst {...props} preset={POPCORN_CONFETTI} />;
}

const criticalHeat = (seconds: number) => sprintHeat(seconds) === 'critical';

export const SPRINT_APPEARANCES: Readonly<Record<SprintStyleId, SprintAppearance>> = {
  classic: { id: 'classic', Done: ClassicDone, celebrationMs: 4000 },
  fuse: {
    id: 'fuse',
    Display: FuseBomb,
    Done: FuseDone,
    Finale: StandardConfetti,
    celebrationMs: 4000,
    isCritical: criticalHeat,
    finaleOrigin: { x: 0.8, y: 0.6 },
  },
  popcorn: {
    id: 'popcorn',
    Display: PopcornPot,
    Done: PopcornDone,
    Finale: PopcornConfetti,
    celebrationMs: 4000,
    isCritical: criticalHeat,
    finaleOrigin: { x: 0.5, y: 0.42 },
  },
  talent: {
    id: 'talent',
    Display: TalentSet,
    Done: TalentDone,
    Finale: TalentScene,
    celebrationMs: 9000,
    isCritical: criticalHeat,
    finaleOrigin: { x: 0.64, y: 0.9 },
  },
};

export const DEFAULT_FINALE_ORIGIN = { x: 0.5, y: 0.5 };
