// The command line of a trace of the release build in the real window: the program, the page's
// tasks bundled for Node (speed.mjs builds both), the seconds watched after the last state, the
// text's own reads timed, the page thread sampled from outside, the cases whose name holds a text;
// and the trace's own options beside them.
import path from 'node:path';
import { parseArgs } from 'node:util';

const root = path.resolve(import.meta.dirname, '../../..');

export function traceOptions(own) {
  return parseArgs({
    options: {
      binary: { type: 'string', default: path.join(root, 'build/release/src/app/quorvallen-writer') },
      tasks: { type: 'string', default: path.join(root, 'build/release/bench/node/speedTasks.mjs') },
      after: { type: 'string', default: '1.5' },
      'text-reads': { type: 'boolean', default: false },
      perf: { type: 'boolean', default: false },
      case: { type: 'string', default: '' },
      ...own,
    },
  }).values;
}
