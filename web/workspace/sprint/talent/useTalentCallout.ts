import { useEffect, useRef, useState, type RefObject } from 'react';
import { useSprintClock } from '../clock';
import type { SprintPhase } from '../timerReducer';
import { CALLOUT_MS, calloutPosition } from './talentGeometry';

/** Where the "send talent" callout shows, for a while after a sprint starts from idle. */
export function useTalentCallout(phase: SprintPhase, anchor: RefObject<Element | null>): { x: number; y: number } | null {
  const clock = useSprintClock();
  const [position, setPosition] = useState<{ x: number; y: number } | null>(null);
  const previous = useRef(phase);

  useEffect(() => {
    const from = previous.current;
    previous.current = phase;
    if (phase === 'idle') {
      setPosition(null);
      return;
    }
    if (from !== 'idle' || phase !== 'running' || !anchor.current) return;
    const box = anchor.current.getBoundingClientRect();
    setPosition(calloutPosition(box, window.innerWidth));
    const hide = clock.setTimeout(() => setPosition(null), CALLOUT_MS);
    return () => clock.clearTimeout(hide);
  }, [phase, anchor, clock]);

  return position;
}
