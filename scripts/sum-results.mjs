// Adds up the summaries the test runners printed into one closing line.
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const logs = process.argv[2];
let passed = 0;
let failed = 0;

for (const file of readdirSync(logs).filter((name) => name.endsWith('.log'))) {
  const text = readFileSync(join(logs, file), 'utf8');
  if (file === 'native.log') {
    const m = text.match(/tests passed, (\d+) tests? failed out of (\d+)/);
    if (m) { failed += Number(m[1]); passed += Number(m[2]) - Number(m[1]); }
    continue;
  }
  if (file === 'page.log') continue; // read from the JSON report below
  // Extra suites close with "<name>: N passed, M failed".
  for (const m of text.matchAll(/^[^\n]*?(\d+) passed, (\d+) failed/gm)) {
    passed += Number(m[1]);
    failed += Number(m[2]);
  }
  // node --test closes with "# pass N" and "# fail N".
  const pass = text.match(/^# pass (\d+)$/m);
  const fail = text.match(/^# fail (\d+)$/m);
  if (pass && fail) { passed += Number(pass[1]); failed += Number(fail[1]); }
}

const pageReport = join(logs, 'page.json');
if (existsSync(pageReport)) {
  const report = JSON.parse(readFileSync(pageReport, 'utf8'));
  passed += report.numPassedTests;
  failed += report.numFailedTests;
}

console.log(`total: ${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
