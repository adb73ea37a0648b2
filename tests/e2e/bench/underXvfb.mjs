// Benchmarks run under an X server of their own, so the window's size and what else is on a screen
// never change their figures: the script starts itself again under xvfb-run and waits for it.
import { spawnSync } from 'node:child_process';

const MARK = 'QW_BENCH_UNDER_XVFB';

/**
 * Runs this script again under a screen of `size` (width x height) and exits with its status; in
 * the run under that screen it returns at once.
 */
export function runUnderXvfb(size = '1280x860') {
  if (process.env[MARK]) return;
  const again = spawnSync('xvfb-run', ['-a', '-s', `-screen 0 ${size}x24`, process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, [MARK]: '1' },
  });
  process.exit(again.status ?? 1);
}
