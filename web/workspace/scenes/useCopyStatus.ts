// How the last scene copy went, shown on that scene's copy button for two seconds.
import { useCallback, useEffect, useRef, useState } from 'react';

export const COPY_STATUS_MS = 2000;

export interface CopyStatus {
  sceneNo: number;
  status: 'copied' | 'error';
}

export function useCopyStatus(): [CopyStatus | null, (status: CopyStatus) => void] {
  const [status, setStatus] = useState<CopyStatus | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback((next: CopyStatus) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setStatus(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus(null);
    }, COPY_STATUS_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return [status, show];
}

/** Writes a scene's text to the clipboard; an empty text, a missing clipboard or a refusal is an error. */
export async function copyToClipboard(text: string): Promise<'copied' | 'error'> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (text === '' || typeof clipboard?.writeText !== 'function') return 'error';
  try {
    await clipboard.writeText(text);
    return 'copied';
  } catch {
    return 'error';
  }
}
