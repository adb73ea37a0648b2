import { useEffect, useState } from 'react';
import { useSprintClock } from './clock';
import { liveFraction } from './progress';
import type { SprintDisplayProps } from './appearanceTypes';

/**
 * The remaining fraction, recomputed from the end time on every animation frame while running,
 * so a drawing moves smoothly between the timer's quarter-second ticks.
 */
export function useLiveFraction({ phase, fraction, endAt, totalMs }: SprintDisplayProps): number {
  const clock = useSprintClock();
  const [live, setLive] = useState<number | null>(null);
  const running = phase === 'running' && endAt !== null;

  useEffect(() => {
    if (!running || endAt === null) {
      setLive(null);
      return;
    }
    let handle = 0;
    const frame = () => {
      setLive(liveFraction(endAt, clock.now(), totalMs));
      handle = clock.requestFrame(frame);
    };
    frame();
    return () => clock.cancelFrame(handle);
  }, [running, endAt, totalMs, clock]);

  return running && live !== null ? live : fraction;
}
