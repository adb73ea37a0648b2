// Which recent files sync with a draft, asked again whenever the recent list changes.
import { useEffect, useState } from 'react';
import type { RecentFile } from '../../document/records';

/** What the root asks of the sync client about the recent files. */
export interface LinkedPathsSource {
  linkedPaths(paths: string[]): Promise<string[]>;
}

const NONE: ReadonlySet<string> = new Set();

function sameSet(kept: ReadonlySet<string>, next: ReadonlySet<string>): boolean {
  if (kept.size !== next.size) return false;
  for (const path of next) if (!kept.has(path)) return false;
  return true;
}

/**
 * The linked paths among the recent files. An answer for a list that has changed since, or that
 * comes after the root is gone, is dropped; a failing lookup counts as none linked; an empty list
 * asks nothing and keeps what was known.
 */
export function useLinkedRecentPaths(recent: readonly RecentFile[], source: LinkedPathsSource | undefined): ReadonlySet<string> {
  const [linked, setLinked] = useState<ReadonlySet<string>>(NONE);
  const [kept] = useState(() => source);

  useEffect(() => {
    if (!kept || recent.length === 0) return undefined;
    let current = true;
    const paths = recent.map((entry) => entry.path);
    Promise.resolve()
      .then(() => kept.linkedPaths(paths))
      .catch((): string[] => [])
      .then((answer) => {
        if (!current) return;
        const next = new Set(Array.isArray(answer) ? answer : []);
        setLinked((previous) => (sameSet(previous, next) ? previous : next));
      });
    return () => {
      current = false;
    };
  }, [kept, recent]);

  return linked;
}
