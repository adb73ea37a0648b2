import type { ConfettiShape } from './confettiPresets';

const PUFF_LOBES: ReadonlyArray<readonly [number, number, number]> = [
  [-0.2, 0.08, 0.3],
  [0.2, 0.08, 0.3],
  [0, -0.18, 0.32],
  [0.02, 0.22, 0.26],
];

/** Draws one piece centred on the context's origin; `size` is the piece's size in pixels. */
export function drawPiece(ctx: CanvasRenderingContext2D, shape: ConfettiShape, size: number, color: string): void {
  ctx.fillStyle = color;
  switch (shape) {
    case 'rectangle':
      ctx.fillRect(-size / 2, -size * 0.7, size, size * 1.4);
      return;
    case 'ribbon':
      ctx.fillRect(-size * 0.18, -size, size * 0.36, size * 2);
      return;
    case 'dot':
      ctx.beginPath();
      ctx.arc(0, 0, size * 0.45, 0, 2 * Math.PI);
      ctx.fill();
      return;
    case 'puff':
      ctx.beginPath();
      for (const [x, y, r] of PUFF_LOBES) {
        ctx.moveTo(x * size + r * size, y * size);
        ctx.arc(x * size, y * size, r * size, 0, 2 * Math.PI);
      }
      ctx.fill();
      ctx.fillStyle = '#f5c542';
      ctx.beginPath();
      ctx.arc(0, 0.05 * size, 0.12 * size, 0, 2 * Math.PI);
      ctx.fill();
      return;
    case 'kernel':
      ctx.fillStyle = '#8b5a2b';
      ctx.beginPath();
      ctx.moveTo(0, -size * 0.32);
      ctx.quadraticCurveTo(size * 0.26, 0, 0, size * 0.26);
      ctx.quadraticCurveTo(-size * 0.26, 0, 0, -size * 0.32);
      ctx.fill();
      return;
  }
}
