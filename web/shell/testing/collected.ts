// Whether an object is let go: the collector run for real, through the engine's own switch, so a
// test can see that nothing still reaches what it weakly points at.

import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc') as () => void;

/** Collects, a few tasks apart (a weak reference holds for the rest of the task it was made or read in), until `ref` is empty. */
export async function collected(ref: WeakRef<object>): Promise<boolean> {
  for (let round = 0; round < 8; round++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    collectGarbage();
    if (ref.deref() === undefined) return true;
  }
  return false;
}
