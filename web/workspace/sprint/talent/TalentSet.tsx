import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { Man, Woman } from './TalentFigures';
import { MAN_WALK, TALENT_FIGURE_SCALE, TALENT_FLOOR_Y, TALENT_MARK_X, WOMAN_WALK, talentGait, walkX } from './talentGeometry';
import { useTalentCallout } from './useTalentCallout';
import { displayHeat, wobbleStyle } from '../heat';
import { sprintProgress } from '../progress';
import { overlayHost } from '../pageEnvironment';
import type { SprintDisplayProps } from '../appearanceTypes';
import './figures.css';
import './talent.css';

function placement(x: number): string {
  return `translate(${x.toFixed(2)}px, ${TALENT_FLOOR_Y}px) scale(${TALENT_FIGURE_SCALE})`;
}

function Lamp() {
  return (
    <g className="sprint-talent__lamp">
      <polygon className="sprint-talent__beam" points={`57.4,7.6 ${TALENT_MARK_X - 6},${TALENT_FLOOR_Y} ${TALENT_MARK_X + 5},${TALENT_FLOOR_Y}`} />
      <path className="sprint-talent__stand" d="M60 24.6V7.4M57.2 24.6l2.8-4.2 2.8 4.2" />
      <g transform="rotate(32 59.6 5.8)">
        <rect className="sprint-talent__lamp-head" x="56.6" y="3.6" width="5.6" height="4.4" rx="0.8" />
        <rect className="sprint-talent__lamp-lens" x="56.2" y="4.1" width="1" height="3.4" rx="0.4" />
      </g>
    </g>
  );
}

function Camera() {
  return (
    <g className="sprint-talent__camera">
      <path className="sprint-talent__stand" d="M70 24.6V16.8M67 24.6l3-5.2 3 5.2" />
      <circle className="sprint-talent__reel" cx="67.6" cy="8.6" r="2" />
      <circle className="sprint-talent__reel" cx="72" cy="8.6" r="2" />
      <rect className="sprint-talent__camera-body" x="65.4" y="10.6" width="8.4" height="6.2" rx="1" />
      <path className="sprint-talent__lens" d="M65.4 12.2l-2.8-1.2v5.4l2.8-1.2z" />
      <circle className="sprint-talent__tally" cx="72.5" cy="11.9" r="0.7" />
    </g>
  );
}

function Mark() {
  const x = TALENT_MARK_X;
  const y = TALENT_FLOOR_Y + 0.4;
  return (
    <g className="sprint-talent__mark">
      <line x1={x - 2} y1={y} x2={x + 2} y2={y} />
      <line x1={x} y1={y - 0.9} x2={x} y2={y + 0.9} />
    </g>
  );
}

function Callout({ x, y }: { x: number; y: number }) {
  return createPortal(
    <div className="sprint-talent-callout" style={{ left: x, top: y }}>
      <svg className="sprint-talent-callout__radio" width="12" height="20" viewBox="0 0 12 20" aria-hidden="true">
        <rect x="7.2" y="0.5" width="1.6" height="6" rx="0.6" />
        <rect x="1.5" y="5.5" width="9" height="14" rx="2" />
        <rect className="sprint-talent-callout__grille" x="3.3" y="8" width="5.4" height="4" rx="0.8" />
        <circle className="sprint-talent-callout__led" cx="4" cy="15.5" r="1" />
      </svg>
      <span>Please send talent to set!</span>
    </div>,
    overlayHost(),
  );
}

/** A film set where two actors walk to their mark as the sprint goes by. */
export function TalentSet({ phase, fraction, remainingSeconds }: SprintDisplayProps) {
  const root = useRef<HTMLSpanElement>(null);
  const heat = displayHeat(phase === 'running', remainingSeconds);
  const gait = talentGait(phase, heat);
  const walked = sprintProgress(phase, fraction);
  const callout = useTalentCallout(phase, root);
  const pose = phase === 'paused' ? 'waiting' : gait;
  return (
    <span
      ref={root}
      className="sprint-talent"
      data-phase={phase}
      data-gait={gait}
      data-walked={walked.toFixed(3)}
      style={wobbleStyle(heat, remainingSeconds)}
      aria-hidden="true"
    >
      <svg className="sprint-talent__drawing" width="76" height="26" viewBox="0 0 76 26" focusable="false">
        <line className="sprint-talent__floor" x1="0" y1={TALENT_FLOOR_Y} x2="76" y2={TALENT_FLOOR_Y} />
        <Mark />
        <Lamp />
        <Camera />
        <g className="sprint-talent__cast">
          <Woman pose={pose} placement={placement(walkX(WOMAN_WALK, walked))} className="sprint-talent__walker" />
          <Man pose={pose} placement={placement(walkX(MAN_WALK, walked))} className="sprint-talent__walker" />
        </g>
      </svg>
      {callout && <Callout x={callout.x} y={callout.y} />}
    </span>
  );
}
