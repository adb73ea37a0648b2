import { useEffect, useRef } from 'react';
import { CelebrationOverlay } from '../CelebrationOverlay';
import { useSprintClock } from '../clock';
import type { SprintFinaleProps } from '../appearanceTypes';
import type { ConfettiPreset } from './confettiPresets';
import {
  CONFETTI_SECONDS,
  confettiOpacity,
  createParticles,
  hasStarted,
  placePiece,
  stepParticle,
  type RandomSource,
} from './confettiPhysics';
import { drawPiece } from './drawPiece';
import { useLatest } from '../../../shell/useLatest';

const CONFETTI_MS = CONFETTI_SECONDS * 1000;

export interface ConfettiBurstProps extends SprintFinaleProps {
  preset: ConfettiPreset;
  random?: RandomSource;
}

function sizeCanvas(canvas: HTMLCanvasElement): { width: number; height: number; ratio: number } {
  const width = window.innerWidth;
  const height = window.innerHeight;
  const ratio = Math.min(2, window.devicePixelRatio || 1);
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  return { width, height, ratio };
}

function getContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  try {
    return canvas.getContext('2d');
  } catch {
    return null;
  }
}

/** Confetti bursting from the origin and raining from above, for a little over two seconds. */
export function ConfettiBurst({ origin, onDone, reducedMotion, preset, random = Math.random }: ConfettiBurstProps) {
  const clock = useSprintClock();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const onDoneRef = useLatest(onDone);

  useEffect(() => {
    if (reducedMotion) {
      onDoneRef.current();
      return;
    }
    // The finale ends on time even when nothing could be drawn.
    const finish = clock.setTimeout(() => onDoneRef.current(), CONFETTI_MS);
    const canvas = canvasRef.current;
    const ctx = canvas ? getContext(canvas) : null;
    if (!canvas || !ctx) return () => clock.clearTimeout(finish);

    const { width, height, ratio } = sizeCanvas(canvas);
    let particles = createParticles(preset, origin, { width, height }, random);
    let startedAt: number | null = null;
    let lastAt = 0;
    let frame = 0;

    const draw = (time: number) => {
      if (startedAt === null) {
        startedAt = time;
        lastAt = time;
      }
      const elapsed = (time - startedAt) / 1000;
      const dt = (time - lastAt) / 1000;
      lastAt = time;
      particles = particles.map((p) => stepParticle(p, dt, preset));
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      if (elapsed >= CONFETTI_SECONDS) return;
      ctx.globalAlpha = confettiOpacity(elapsed);
      for (const p of particles) {
        if (!hasStarted(p)) continue;
        const place = placePiece(p, preset);
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.translate(place.x, place.y);
        ctx.rotate(place.rotation);
        ctx.scale(1, place.scaleY);
        drawPiece(ctx, p.shape, p.size, p.color);
      }
      frame = clock.requestFrame(draw);
    };
    frame = clock.requestFrame(draw);

    return () => {
      clock.clearTimeout(finish);
      clock.cancelFrame(frame);
    };
    // The burst plays once, from the origin it was launched with.
  }, []);

  if (reducedMotion) return null;
  return (
    <CelebrationOverlay>
      <canvas ref={canvasRef} className="sprint-confetti" />
    </CelebrationOverlay>
  );
}
