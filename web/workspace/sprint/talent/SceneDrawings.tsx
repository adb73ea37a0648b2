import { Man, Woman } from './TalentFigures';
import { LOVE_BEATS, type TalentSceneId } from './talentScenes';

const SCENE_SCALE = 2.5;

function place(x: number, y: number, facingLeft = false): string {
  return `translate(${x}px, ${y}px) scale(${facingLeft ? -SCENE_SCALE : SCENE_SCALE}, ${SCENE_SCALE})`;
}

function DeadlineAtDawn() {
  return (
    <svg className="sprint-scene sprint-scene--dawn" viewBox="0 0 320 180" aria-hidden="true">
      <defs>
        <linearGradient id="sprint-scene-dawn-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#3b2a5a" />
          <stop offset="0.55" stopColor="#f97316" />
          <stop offset="1" stopColor="#fde68a" />
        </linearGradient>
      </defs>
      <rect width="320" height="130" fill="url(#sprint-scene-dawn-sky)" />
      <circle className="sprint-scene__sun" cx="160" cy="128" r="30" />
      <path className="sprint-scene__mesa" d="M0 130V104h26l8-10h30l10 14h24v22zM214 130v-18h20l6-12h36l8 16h36v14z" />
      <rect className="sprint-scene__desert" y="126" width="320" height="54" />
      <Woman pose="duel" placement={place(96, 148)} />
      <Man pose="duel" placement={place(224, 148, true)} />
      <g className="sprint-scene__spark">
        <polygon points="160,72 164,82 175,80 166,87 171,97 160,91 149,97 154,87 145,80 156,82" />
      </g>
      <g className="sprint-scene__tumbleweed">
        <g className="sprint-scene__tumbleweed-spin">
          <circle r="9" />
          <path d="M-7 -3c5 3 9-6 13 1M-6 4c4-5 9 2 12-3M-2 -8c2 5-3 10 1 15M3 -8c-2 6 3 9-1 15" />
        </g>
      </g>
    </svg>
  );
}

function LoveInActThree({ elapsed }: { elapsed: number }) {
  const umbrellaOpen = elapsed >= LOVE_BEATS.umbrella;
  const womanPose = umbrellaOpen ? 'umbrella' : elapsed >= LOVE_BEATS.arrived ? 'still' : 'stroll';
  const drops = Array.from({ length: 36 }, (_, i) => ({ x: (i * 53) % 320, y: (i * 37) % 180 }));
  return (
    <svg className="sprint-scene sprint-scene--rain" viewBox="0 0 320 180" aria-hidden="true">
      <defs>
        <linearGradient id="sprint-scene-night" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#0b1020" />
          <stop offset="1" stopColor="#1e293b" />
        </linearGradient>
        <radialGradient id="sprint-scene-lamplight" cx="0.5" cy="0" r="1">
          <stop offset="0" stopColor="#fde68a" stopOpacity="0.7" />
          <stop offset="1" stopColor="#fde68a" stopOpacity="0" />
        </radialGradient>
      </defs>
      <rect width="320" height="180" fill="url(#sprint-scene-night)" />
      <path className="sprint-scene__skyline" d="M0 120V70h30V50h26v30h22V40h34v80zM210 120V60h28V36h30v44h20V56h32v64z" />
      <rect className="sprint-scene__street" y="150" width="320" height="30" />
      <polygon points="141,40 96,150 186,150" fill="url(#sprint-scene-lamplight)" />
      <path className="sprint-scene__lamp-post" d="M150 150V34M150 34h-10" />
      <rect className="sprint-scene__lamp" x="136" y="34" width="10" height="6" rx="2" />
      <Man pose="still" placement={place(140, 150)} />
      <g className="sprint-scene__arrival">
        <Woman pose={womanPose} placement={place(176, 150, true)} />
      </g>
      {umbrellaOpen && (
        <g className="sprint-scene__umbrella">
          <path className="sprint-scene__umbrella-shaft" d="M170.3 34v28" />
          <path d="M126 54a42 20 0 0 1 84 0q-10.5-6-21 0-10.5-6-21 0-10.5-6-21 0-10.5-6-21 0z" />
        </g>
      )}
      <g transform="translate(158 18)">
        <path className="sprint-scene__heart" d="M0 -3c-3-5-11-3-9 3l9 8 9-8c2-6-6-8-9-3z" />
      </g>
      <g className="sprint-scene__rain-drops">
        {drops.map(({ x, y }) => (
          <line key={`${x}-${y}`} x1={x} y1={y} x2={x - 3} y2={y + 9} />
        ))}
      </g>
    </svg>
  );
}

/** A scene's drawing; `elapsed` is the time since the scene started, as far as the timeline has come. */
export function SceneDrawing({ scene, elapsed }: { scene: TalentSceneId; elapsed: number }) {
  return scene === 'deadline-at-dawn' ? <DeadlineAtDawn /> : <LoveInActThree elapsed={elapsed} />;
}

export function Clapperboard() {
  return (
    <svg className="sprint-clapper" viewBox="0 0 80 64" aria-hidden="true">
      <rect x="6" y="22" width="68" height="38" rx="3" className="sprint-clapper__slate" />
      <path d="M12 34h56M12 46h56" className="sprint-clapper__lines" />
      <g className="sprint-clapper__stick">
        <rect x="6" y="12" width="68" height="9" rx="2" />
        <path d="M14 12l8 9M30 12l8 9M46 12l8 9M62 12l8 9" />
      </g>
    </svg>
  );
}
