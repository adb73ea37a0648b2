import type { ReactNode } from 'react';

/** How a figure stands or moves; the gaits are the walks of the set, the rest belong to poses in scenes. */
export type FigurePose = 'still' | 'stroll' | 'jog' | 'run' | 'waiting' | 'duel' | 'umbrella';

interface FigureColours {
  skin: string;
  hair: string;
  top: string;
  legs: string;
  shoes: string;
}

const WOMAN_COLOURS: FigureColours = { skin: '#f2c6a0', hair: '#6b3a24', top: '#e11d48', legs: '#3f3f46', shoes: '#1f2937' };
const MAN_COLOURS: FigureColours = { skin: '#c68b59', hair: '#1f2937', top: '#0ea5e9', legs: '#1e3a8a', shoes: '#111827' };

/** A limb hung from its joint, so its swing turns about that joint. */
function Limb({ x, y, part, children }: { x: number; y: number; part: string; children: ReactNode }) {
  return (
    <g transform={`translate(${x} ${y})`}>
      <g className={`sprint-figure__${part}`}>{children}</g>
    </g>
  );
}

function Leg({ part, colours, width }: { part: string; colours: FigureColours; width: number }) {
  return (
    <Limb x={0} y={-14} part={part}>
      <line x1="0" y1="0" x2="0" y2="12.6" stroke={colours.legs} strokeWidth={width} strokeLinecap="round" />
      <g className="sprint-figure__foot" transform="translate(0 13)">
        <line x1="-0.6" y1="0" x2="2.6" y2="0" stroke={colours.shoes} strokeWidth="2" strokeLinecap="round" />
      </g>
    </Limb>
  );
}

function Arm({ part, colours, children }: { part: string; colours: FigureColours; children?: ReactNode }) {
  return (
    <Limb x={0.2} y={-25.6} part={part}>
      <line x1="0" y1="0" x2="0" y2="9.2" stroke={colours.top} strokeWidth="2.2" strokeLinecap="round" />
      <circle cx="0" cy="10" r="1.1" fill={colours.skin} />
      {children}
    </Limb>
  );
}

function Pencil() {
  return (
    <g className="sprint-figure__pencil" transform="translate(0 10) rotate(-90)">
      <rect x="-0.9" y="0" width="1.8" height="7" fill="#facc15" />
      <rect x="-0.9" y="-1.4" width="1.8" height="1.4" fill="#f472b6" />
      <path d="M-0.9 7h1.8l-0.9 2z" fill="#1f2937" />
    </g>
  );
}

function Phone({ colours }: { colours: FigureColours }) {
  return (
    <g className="sprint-figure__phone-arm">
      <path d="M0.2 -25.6l3.6 4.6-1.2-8.4" fill="none" stroke={colours.top} strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
      <circle cx="2.6" cy="-29.6" r="1.1" fill={colours.skin} />
      <rect x="2.3" y="-32.6" width="1.6" height="3.4" rx="0.4" fill="#111827" />
    </g>
  );
}

function Head({ colours, hair }: { colours: FigureColours; hair: ReactNode }) {
  return (
    <g className="sprint-figure__head">
      <rect x="-0.5" y="-28.4" width="2" height="2.4" fill={colours.skin} />
      <circle cx="0.5" cy="-30.8" r="3.6" fill={colours.skin} />
      {hair}
      <circle cx="2.6" cy="-31.1" r="0.45" fill="#1f2937" />
    </g>
  );
}

function Extras() {
  return (
    <g className="sprint-figure__extras">
      <g className="sprint-figure__speed-lines">
        <line x1="-6" y1="-24" x2="-13" y2="-24" />
        <line x1="-7" y1="-18" x2="-15" y2="-18" />
        <line x1="-5" y1="-11" x2="-11" y2="-11" />
      </g>
      <g className="sprint-figure__sweat">
        <path d="M-3.2 -36.5q-0.9 1.3 0 1.8q0.9-0.5 0-1.8z" />
        <path d="M4.4 -35.8q-0.9 1.3 0 1.8q0.9-0.5 0-1.8z" />
      </g>
    </g>
  );
}

interface FigureProps {
  pose: FigurePose;
  /** Translation and scale of the figure, whose feet stand at its origin. */
  placement: string;
  className?: string;
}

function Figure({ pose, placement, className, kind, colours, body, hair, legWidth }: FigureProps & {
  kind: 'woman' | 'man';
  colours: FigureColours;
  body: ReactNode;
  hair: ReactNode;
  legWidth: number;
}) {
  const holdsPhone = kind === 'man' && pose === 'waiting';
  return (
    <g className={`sprint-figure sprint-figure--${kind} ${className ?? ''}`.trim()} data-pose={pose} style={{ transform: placement }}>
      <g className="sprint-figure__body">
        {pose === 'run' && <Extras />}
        <Leg part="leg-back" colours={colours} width={legWidth} />
        <Arm part="arm-back" colours={colours} />
        <Leg part="leg-front" colours={colours} width={legWidth} />
        {body}
        <Head colours={colours} hair={hair} />
        {holdsPhone ? (
          <Phone colours={colours} />
        ) : (
          <Arm part="arm-front" colours={colours}>
            {pose === 'duel' && <Pencil />}
          </Arm>
        )}
      </g>
    </g>
  );
}

export function Woman(props: FigureProps) {
  const c = WOMAN_COLOURS;
  return (
    <Figure
      {...props}
      kind="woman"
      colours={c}
      legWidth={1.8}
      body={
        <g className="sprint-figure__dress" fill={c.top}>
          <path d="M-2.5 -27h5.2l0.5 5h-6.2z" />
          <path d="M-2.9 -22.4h6l2.9 9h-11.8z" />
        </g>
      }
      hair={
        <g fill={c.hair}>
          <path d="M-3.1 -30.2a3.7 3.7 0 0 1 7.3-1.6c-1.4-0.3-3-1.4-3.9-2.4-0.8 1.6-2 3-3.4 4z" />
          <ellipse className="sprint-figure__ponytail" cx="-3.9" cy="-29.4" rx="1.5" ry="2.8" transform="rotate(18 -3.9 -29.4)" />
        </g>
      }
    />
  );
}

export function Man(props: FigureProps) {
  const c = MAN_COLOURS;
  return (
    <Figure
      {...props}
      kind="man"
      colours={c}
      legWidth={2.4}
      body={<path className="sprint-figure__shirt" d="M-2.9 -27h6.1l0.4 13.2h-6.9z" fill={c.top} />}
      hair={<path d="M-3 -31.2a3.6 3.6 0 0 1 7-0.9c-2.1-0.2-4.4-0.6-5.7 0.7-0.5 0.4-0.9 0.7-1.3 0.2z" fill={c.hair} />}
    />
  );
}
