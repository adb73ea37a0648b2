import { FUSE_CURVE, fuseShape } from './fuseGeometry';
import { displayHeat, wobbleStyle } from '../heat';
import { useLiveFraction } from '../useLiveFraction';
import type { SprintDisplayProps } from '../appearanceTypes';
import './fuse.css';

const WHOLE_CORD = `M${FUSE_CURVE[0].x} ${FUSE_CURVE[0].y}C${FUSE_CURVE.slice(1)
  .map((p) => `${p.x} ${p.y}`)
  .join(' ')}`;

const SPARK_RAYS = [0, 45, 90, 135, 180, 225, 270, 315];

function fuseState(phase: SprintDisplayProps['phase']): string {
  return phase === 'done' ? 'exploded' : phase;
}

function Spark({ x, y }: { x: number; y: number }) {
  return (
    <g className="sprint-fuse__spark" transform={`translate(${x.toFixed(2)} ${y.toFixed(2)})`}>
      <g className="sprint-fuse__rays">
        {SPARK_RAYS.map((angle) => (
          <line key={angle} x1="0" y1="-1.6" x2="0" y2={angle % 90 === 0 ? '-4.2' : '-3.2'} transform={`rotate(${angle})`} />
        ))}
      </g>
      <circle className="sprint-fuse__glow" r="2.6" />
      <circle className="sprint-fuse__core" r="1.2" />
      <circle className="sprint-fuse__ember sprint-fuse__ember--1" r="0.55" />
      <circle className="sprint-fuse__ember sprint-fuse__ember--2" r="0.5" />
      <circle className="sprint-fuse__ember sprint-fuse__ember--3" r="0.45" />
    </g>
  );
}

function Bomb() {
  return (
    <g className="sprint-fuse__bomb">
      <circle className="sprint-fuse__rim" cx="51" cy="16" r="9.4" />
      <circle className="sprint-fuse__body" cx="51" cy="16" r="8.6" fill="url(#sprint-fuse-body)" />
      <ellipse className="sprint-fuse__shine" cx="48" cy="12.6" rx="2.6" ry="1.5" transform="rotate(-35 48 12.6)" />
      <rect className="sprint-fuse__cap" x="42.6" y="7.9" width="4" height="3" rx="0.6" transform="rotate(-45 44.6 9.4)" />
    </g>
  );
}

function Explosion() {
  return (
    <g className="sprint-fuse__explosion">
      <ellipse className="sprint-fuse__crater" cx="51" cy="24.2" rx="10" ry="1.7" />
      <g className="sprint-fuse__smoke">
        <circle cx="46" cy="14" r="4" />
        <circle cx="53" cy="11" r="5" />
        <circle cx="58" cy="15" r="3.6" />
      </g>
      <path className="sprint-fuse__shell sprint-fuse__shell--left" d="M43 18a8 8 0 0 1 7-9.5l1 5-3 2z" />
      <path className="sprint-fuse__shell sprint-fuse__shell--right" d="M59 18a8 8 0 0 0-7-9.5l-1 5 3 2z" />
      <polygon
        className="sprint-fuse__flash"
        points="51,2 54,11 63,8 57,15 64,21 54,19 51,26 48,19 38,21 45,15 39,8 48,11"
      />
    </g>
  );
}

/** A round bomb whose cord burns down with the sprint. */
export function FuseBomb(props: SprintDisplayProps) {
  const { phase, remainingSeconds } = props;
  const fraction = useLiveFraction(props);
  const heat = displayHeat(phase === 'running', remainingSeconds);
  const { cordPath, spark } = fuseShape(fraction);
  const exploded = phase === 'done';
  const lit = phase === 'running' || phase === 'paused';
  return (
    <span
      className="sprint-fuse"
      data-state={fuseState(phase)}
      data-heat={heat}
      data-fuse-remaining={fraction.toFixed(3)}
      style={wobbleStyle(heat, remainingSeconds)}
      aria-hidden="true"
    >
      <svg className="sprint-fuse__drawing" width="64" height="26" viewBox="0 0 64 26" focusable="false">
        <defs>
          <radialGradient id="sprint-fuse-body" cx="0.38" cy="0.34" r="0.75">
            <stop offset="0" stopColor="#5b5f6b" />
            <stop offset="0.55" stopColor="#2a2c33" />
            <stop offset="1" stopColor="#0f1014" />
          </radialGradient>
        </defs>
        <path className="sprint-fuse__scorch" d={WHOLE_CORD} />
        {cordPath && <path className="sprint-fuse__cord" d={cordPath} />}
        {exploded ? <Explosion /> : <Bomb />}
        {lit && cordPath && <Spark x={spark.x} y={spark.y} />}
      </svg>
    </span>
  );
}
