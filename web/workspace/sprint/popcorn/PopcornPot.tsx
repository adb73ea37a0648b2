import type { CSSProperties } from 'react';
import { POPCORN_PUFFS, heapSize, lidLift, type Puff } from './popcornGeometry';
import { usePoppingKernels } from './usePoppingKernels';
import { displayHeat, wobbleStyle } from '../heat';
import { sprintProgress } from '../progress';
import { useReducedMotion } from '../pageEnvironment';
import type { SprintDisplayProps } from '../appearanceTypes';
import './popcorn.css';

function PuffShape({ x, y }: Puff) {
  return (
    <g className="sprint-popcorn__puff">
      <circle cx={x - 0.8} cy={y + 0.2} r="1.7" />
      <circle cx={x + 0.8} cy={y + 0.2} r="1.7" />
      <circle cx={x} cy={y - 0.4} r="1.7" />
      <circle className="sprint-popcorn__puff-heart" cx={x + 0.2} cy={y + 0.5} r="0.45" />
    </g>
  );
}

function Steam({ wisps }: { wisps: number }) {
  const paths = ['M29 8c-1.5-1.5 1.5-3 0-4.5s1.5-3 0-4.5', 'M34 7c-1.5-1.5 1.5-3 0-4.5s1.5-3 0-4.5', 'M38.5 8c-1.5-1.5 1.5-3 0-4.5s1.5-3 0-4.5'];
  return (
    <g className="sprint-popcorn__steam">
      {paths.slice(0, wisps).map((d, index) => (
        <path key={d} d={d} style={{ animationDelay: `${index * 0.45}s` }} />
      ))}
    </g>
  );
}

function steamWisps(phase: SprintDisplayProps['phase'], heat: string): number {
  if (phase === 'idle') return 0;
  if (phase === 'paused') return 1;
  if (phase === 'running' && heat === 'calm') return 0;
  return 3;
}

/** A copper pot on the stove that fills with popcorn as the sprint goes by. */
export function PopcornPot({ phase, fraction, remainingSeconds }: SprintDisplayProps) {
  const reducedMotion = useReducedMotion();
  const running = phase === 'running';
  const heat = displayHeat(running, remainingSeconds);
  const kernels = usePoppingKernels(running && !reducedMotion, heat);
  const heap = heapSize(sprintProgress(phase, fraction));
  const lift = lidLift(heap);
  const wisps = steamWisps(phase, heat);
  return (
    <span
      className="sprint-popcorn"
      data-phase={phase}
      data-heat={heat}
      data-heap={heap}
      data-pops={kernels.length}
      style={wobbleStyle(heat, remainingSeconds)}
      aria-hidden="true"
    >
      <svg className="sprint-popcorn__drawing" width="40" height="26" viewBox="12.75 0 40 26" focusable="false">
        <defs>
          <linearGradient id="sprint-popcorn-copper" x1="0" y1="0" x2="1" y2="0">
            <stop offset="0" stopColor="#8a4b26" />
            <stop offset="0.45" stopColor="#d98a4f" />
            <stop offset="1" stopColor="#7a3f1f" />
          </linearGradient>
        </defs>
        <g className="sprint-popcorn__stove">
          <rect x="16.5" y="22.6" width="32.5" height="3.4" rx="0.8" />
          <rect className="sprint-popcorn__grate" x="22" y="21.6" width="21.5" height="1.1" rx="0.5" />
        </g>
        {running && (
          <g className="sprint-popcorn__flames">
            {[24.5, 28.5, 32.75, 37, 41].map((x, index) => (
              <path
                key={x}
                d={`M${x} 21.8c-1.3-0.7-1.1-2 0-3 0.2 0.9 1.2 1.2 0.9 2 0.5-0.2 0.6-0.7 0.5-1.1 0.8 0.9 0.3 1.9-1.4 2.1z`}
                style={{ animationDelay: `${index * 0.11}s` }}
              />
            ))}
          </g>
        )}
        {wisps > 0 && <Steam wisps={wisps} />}
        <g className="sprint-popcorn__heap">
          {POPCORN_PUFFS.slice(0, heap).map((puff) => (
            <PuffShape key={`${puff.x}-${puff.y}`} {...puff} />
          ))}
        </g>
        <g className="sprint-popcorn__pot">
          <path className="sprint-popcorn__handle" d="M21.6 14.6h-2.4a1 1 0 0 0 0 2h2.4" />
          <path className="sprint-popcorn__handle" d="M43.9 14.6h2.4a1 1 0 0 1 0 2h-2.4" />
          <path className="sprint-popcorn__body" d="M21.2 12.9h23.1l-1.1 7.6a1.6 1.6 0 0 1-1.6 1.3H23.9a1.6 1.6 0 0 1-1.6-1.3z" fill="url(#sprint-popcorn-copper)" />
          <rect className="sprint-popcorn__rim-band" x="20.8" y="12.4" width="23.9" height="1.2" rx="0.6" />
        </g>
        <g className="sprint-popcorn__lid-lift" transform={`translate(0 ${lift.toFixed(2)})`}>
          <g className="sprint-popcorn__lid">
            <path d="M21.6 12.6c1.2-2.4 6-3.4 11.15-3.4s9.95 1 11.15 3.4z" />
            <rect className="sprint-popcorn__knob" x="31.5" y="7.9" width="2.5" height="1.5" rx="0.6" />
          </g>
        </g>
        <g className="sprint-popcorn__kernels">
          {kernels.map((kernel) => (
            <g
              key={kernel.id}
              className="sprint-popcorn__kernel"
              style={{ '--kernel-drift': `${kernel.drift.toFixed(1)}px` } as CSSProperties}
            >
              <PuffShape x={kernel.x} y={10} />
            </g>
          ))}
        </g>
      </svg>
    </span>
  );
}
