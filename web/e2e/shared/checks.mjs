// The browser checks' own small runner: each check is timed and reported on a line of its own, and
// the closing line counts them.

const results = [];

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`  ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`  FAIL ${name}: ${error instanceof Error ? error.message : error}`);
  }
}

/** Counts a failure outside any check, such as the page failing to build, with its whole stack. */
export function failOutside(name, error) {
  results.push({ name, ok: false });
  console.log(`  FAIL ${name}: ${error instanceof Error ? error.stack : error}`);
}

/** Prints the closing line under `label` and exits: non-zero if a check failed or none ran. */
export function finish(label) {
  const failed = results.filter((result) => !result.ok).length;
  console.log(`${label}: ${results.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 && results.length > 0 ? 0 : 1);
}
