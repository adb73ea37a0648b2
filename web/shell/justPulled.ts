import { useEffect } from 'react';
import { useLatest } from './useLatest';

export const JUST_PULLED_MS = 6000;

/**
 * True while the synced script's last pull is marked; some seconds after a pull, asks the sync
 * controller to clear the mark. A newer pull starts the wait again. While `waiting` (the pulled text
 * is in the editor but not saved) the mark is kept, and the wait starts once that ends.
 */
export function useJustPulled(pulledAt: string | null, dismiss: () => void, waiting = false): boolean {
  const latestDismiss = useLatest(dismiss);

  useEffect(() => {
    if (pulledAt === null || waiting) return undefined;
    const timer = setTimeout(() => latestDismiss.current(), JUST_PULLED_MS);
    return () => clearTimeout(timer);
  }, [pulledAt, waiting]);

  return pulledAt !== null;
}
