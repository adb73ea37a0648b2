// What the longest stretch of a replace-all of a common word on the long script is made of, in the
// real window (figure i's last two actions, traced):
//   node tests/e2e/bench/replace-trace.mjs [--binary build/release/src/app/quorvallen-writer] [--rounds 3]
//        [--spelling on|off] [--word the] [--views] [--wait-before 0] [--text-reads] [--perf]
//        [--after 1.5] [--summary] [--undo] [--find] [--real16]
// Needs the release build and the page's tasks bundled for Node (speed.mjs builds both). Each round
// starts the program on the long script, turns spelling on, replaces a name and then the word, and
// prints the longest time between two frames, every stretch over 40 ms, and inside each one: the
// editor's own work (the transaction, each state slot, view plugin and update listener, the view's
// update and measure), the page's timers and frames, the messages it sends its workers, and the
// engine's collections (from its log, JSC_logGC=1), each 1 ms or longer. Work it cannot wrap once
// the page runs (a worker's answer, the page's scheduler) shows as a stretch without a name; with
// --perf (needs perf, and the right to trace the page's process) each stretch also gets the page
// thread's time by what it was doing, sampled from outside: the engine's memory poll, its
// allocator, script, layout and paint, and how long the thread was off the CPU.
// Each replace ends with its phases: the search (the click until the first edit of the text), the
// pieces (the first edit until the last), the longest stretch in each and in the `after` seconds
// that follow the last piece, and what the engine's collections freed meanwhile (the garbage the
// page made, about); with --perf also the search's and the pieces' whole time on the page's thread
// by what it did. --summary prints only these lines and the five longest stretches after the last
// piece. --undo then undoes the last replace-all and does it again from the editor's keys, each
// timed as a replace is.
// --real16 takes 16 MiB of the real scripts put end to end (real16.mjs's text) instead of the long script.
// --find instead times the find panel's other commands, each from a place in the script: find next
// and previous of a query found nowhere, once far away and often, with case, whole words and a
// regular expression, a query spanning lines, replace (one), and replace all of a query spanning
// lines, and regular expressions that can span lines (found nowhere, far away, often, a match taking
// the whole script, replace and replace all). --case picks the cases whose name holds its text.
// Each prints the longest time between two frames from the click until the search is done.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { traceOptions } from './traceOptions.mjs';
import { runUnderXvfb } from './underXvfb.mjs';

// --case: with --find, only the cases whose name holds its text.
const options = traceOptions({
  rounds: { type: 'string', default: '3' },
  spelling: { type: 'string', default: 'on' },
  word: { type: 'string', default: 'the' },
  // A longer script of so many scenes (the long script has 185; about 24,000 make the largest the
  // program opens), whose replacement is then told by the text's length (a shorter word).
  scenes: { type: 'string' },
  // Visits the other views first, as figure i does (Read, Cast, Locations, then back to Write).
  views: { type: 'boolean', default: false },
  // Waits so long after spelling is on before the replace, for the memory polls to come (0: none).
  'wait-before': { type: 'string', default: '0' },
  summary: { type: 'boolean', default: false },
  // After the replaces, undoes the last one and does it again (Ctrl+Z, Ctrl+Shift+Z), each timed alike.
  undo: { type: 'boolean', default: false },
  find: { type: 'boolean', default: false },
  real16: { type: 'boolean', default: false },
});

runUnderXvfb();

const { KEY, Program, descendants, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const { clickByText, openSearchPanel, setSearchQuery } = await import('./pageActions.mjs');
const { engineCollections } = await import('./engineLog.mjs');
const { sampleThreads, threadTimeBetween } = await import('./threadSamples.mjs');
const { COLLECT_TRACE, instrumentEditor } = await import('./editorTrace.mjs');
const tasks = await import(path.resolve(options.tasks));
const MARKER = 'Zebrafish swim by.';
const { realScriptOfBytes } = await import('./realScripts.mjs');
const baseText = options.real16 ? realScriptOfBytes(16 * 1024 * 1024 - 4096) : options.scenes ? tasks.longScript(Number(options.scenes)) : tasks.longScript();
// The replacements are told by the text's length settling: the long texts' pieces change it in turn.
const byLength = Boolean(options.scenes || options.real16);
// Find's far match: one place, at the very end.
const scriptText = options.find ? `${baseText}\n${MARKER}\n` : baseText;

const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));

async function homeWithScript() {
  const folders = await freshHome();
  await setLastScript(folders, scriptText, 'The Long Night.fountain');
  return folders;
}

const inPage = (program, check, what, timeoutMs = 60000) =>
  waitFor(() => program.execute(`return Boolean(${check})`), { timeoutMs, what });
const MENU_ITEM = '[role=menu] [role=menuitem], [role=menu] [role=menuitemradio], [role=menu] [role=menuitemcheckbox]';



/** What a collection freed, in MB, from its line in the engine's log ("… 35→1 MB …"). */
const freedMb = (what) => {
  const sizes = /(\d+)→(\d+) MB/.exec(what);
  return sizes ? Math.max(0, Number(sizes[1]) - Number(sizes[2])) : 0;
};

/** The phases of one replace: search, pieces and after, each with its longest stretch and collections. */
function phases(seen, gcs) {
  const first = seen.changes[0];
  const last = seen.changes.at(-1);
  if (!first) return null;
  const spans = [
    ['search', seen.clickAt, first[0]],
    ['pieces', first[0], last[1]],
    ['after', last[1], Infinity],
  ];
  return spans.map(([name, from, to]) => {
    // A stretch belongs to the phase it ends in.
    const gaps = seen.gaps.filter(([, end]) => end > from && end <= to);
    const longest = gaps.reduce((most, [s, e]) => Math.max(most, e - s), 0);
    const inPhase = gcs.filter(([, s]) => s >= from && s < to);
    return { name, from, to, gaps, longest, collections: inPhase.length, freed: inPhase.reduce((sum, [what]) => sum + freedMb(what), 0) };
  });
}

/** [what, search, replace, flags, where the cursor is (a fraction of the text, or 'marker'), the panel's button]. */
const FIND_CASES = [
  ['find next, found nowhere', 'quixotic zeal', '', [], 0, 'next'],
  ['find previous, found nowhere', 'quixotic zeal', '', [], 1, 'prev'],
  ['find next, found once far away', 'zebrafish', '', [], 0, 'next'],
  ['find previous, found once far away (round from the end)', 'zebrafish', '', [], 'marker', 'prev'],
  ['find next, found often', 'the', '', [], 0.5, 'next'],
  ['find previous, found often', 'the', '', [], 0.5, 'prev'],
  ['find next, case matched, found nowhere', 'ZEBRAFISH', '', ['case'], 0, 'next'],
  ['find next, whole word, found once far away', 'zebrafish', '', ['word'], 0, 'next'],
  ['find previous, whole word, found nowhere', 'quixotic', '', ['word'], 1, 'prev'],
  ['find next, regular expression, found once far away', 'zebra\\w+ swim', '', ['re'], 0, 'next'],
  ['find previous, regular expression, found nowhere', 'quix\\w+ zeal', '', ['re'], 1, 'prev'],
  ['find next, a query spanning lines, found nowhere', 'zeal.\\n\\nquixotic', '', [], 0, 'next'],
  ['find next, a query spanning lines, found once far away', '\\nzebrafish', '', [], 0, 'next'],
  ['replace (one), found once far away', 'zebrafish', 'Goldfish', [], 0, 'replace'],
  ['replace (one), regular expression, found once far away', 'zebra(fish)', 'gold$1', ['re'], 0, 'replace'],
  ['replace all, a query spanning lines, found nowhere', 'zeal.\\n\\nquixotic', 'x', [], 0, 'replaceAll'],
  ['replace all, a query spanning lines, found once', '\\nzebrafish', '\\ngoldfish', [], 0, 'replaceAll'],
  // A regular expression that can span lines (\s, [^, \n, ...): its match has no length limit. The
  // replace all just before made the far match "goldfish swim by.". --case "spanning lines," picks them.
  ['find next, a regular expression spanning lines, found nowhere', 'INT\\.\\s+HOUSE', '', ['re'], 0, 'next'],
  ['find next, a regular expression spanning lines, found nowhere, again', 'INT\\.\\s+HOUSE', '', ['re'], 0, 'next'],
  ['find next, a regular expression spanning lines, found once far away', 'fish\\s+swim', '', ['re'], 0, 'next'],
  ['find previous, a regular expression spanning lines, found once far away (round from the end)', 'fish\\s+swim', '', ['re'], 'marker', 'prev'],
  ['find next, a regular expression spanning lines, three line breaks or more, found often', '\\n{3,}', '', ['re'], 0.5, 'next'],
  ['find next, a regular expression spanning lines, a class with [^ taking the whole script', 'FADE IN[^%]*', '', ['re'], 0, 'next'],
  ['replace (one), a regular expression spanning lines, found once far away', '(fish)\\s+swim', '$1 swims', ['re'], 0, 'replace'],
  ['replace all, a regular expression spanning lines, found once', '(fish)\\s+swim', '$1 swims', ['re'], 0, 'replaceAll'],
  ['replace all, a regular expression spanning lines, found often', '\\n{3,}', '\\n\\n', ['re'], 0, 'replaceAll'],
  // Last: the panel's own look back is quadratic in the text (parts growing from the cursor), about a minute at 16 MiB.
  ['find previous, a regular expression spanning lines, found nowhere', 'quix\\w+\\s+zeal', '', ['re'], 1, 'prev'],
];

async function findRound(program, log) {
  const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
  await openSearchPanel(program);
  for (const [what, search, replacement, flags, where, button] of FIND_CASES.filter(([name]) => name.includes(options.case))) {
    await program.execute(
      `for (const name of ['case', 're', 'word']) { const box = document.querySelector('.cm-search input[name=' + name + ']');
         if (box.checked !== arguments[0].includes(name)) box.click(); } return true;`,
      [flags],
    );
    await setSearchQuery(program, search, replacement);
    const length = await program.execute(`return ${VIEW}.state.doc.length`);
    const pos = where === 'marker' ? length - MARKER.length - 1 : Math.round(where * length);
    await program.execute(`${VIEW}.dispatch({ selection: { anchor: arguments[0] } }); return true;`, [pos]);
    await sleep(500);
    const origin = await program.execute(instrumentEditor({ textReads: options['text-reads'] }));
    const logFrom = log.length;
    const before = await program.execute(`return [${VIEW}.state.doc.length, ${VIEW}.state.selection.main.from, ${VIEW}.state.selection.main.to].join()`);
    const started = Date.now();
    await program.execute(`window.__qwTrace.clickAt = performance.now(); document.querySelector('.cm-search button[name=${button}]').click(); return true;`);
    // Done when the panel no longer says it is looking (a build that looks in one go is done at once); a replace all, once the text holds.
    await waitFor(() => program.execute(`return !document.querySelector('.cm-search[aria-busy]')`), { timeoutMs: 600000, what: 'the search' });
    if (button === 'replaceAll') await sleep(Number(options.after) * 4000);
    const tookMs = Date.now() - started;
    await sleep(Number(options.after) * 1000);
    const seen = await program.execute(COLLECT_TRACE);
    const after = await program.execute(`return [${VIEW}.state.doc.length, ${VIEW}.state.selection.main.from, ${VIEW}.state.selection.main.to].join()`);
    const inSearch = seen.gaps.filter(([, end]) => end > seen.clickAt);
    const longest = inSearch.reduce((most, [s, e]) => Math.max(most, e - s), 0);
    console.log(`${what}: longest ${f(Math.max(longest, 0))} ms (${inSearch.length} over 40 ms), about ${tookMs} ms to done; ${before} → ${after}`);
    if (!options.summary) {
      for (const [from, to] of inSearch.filter(([s, e]) => e - s > 100)) {
        console.log(`  gap ${f(from - seen.clickAt)}–${f(to - seen.clickAt)} ms after the click (${f(to - from)} ms)`);
        for (const [name, s, e] of seen.spans) if (e >= from - 2 && s <= to + 2 && e - s >= 5) console.log(`    ${f(s - seen.clickAt)} +${f(e - s)} ms  ${name}`);
        for (const [name, s, e] of engineCollections(log.slice(logFrom))) {
          if (e - origin >= from - 5 && s - origin <= to + 5) console.log(`    ${f(s - origin - seen.clickAt)} to ${f(e - origin - seen.clickAt)} ms  collection: ${name}`);
        }
      }
    }
  }
}

/** Undoes the last replace-all and does it again, from the editor's keys: the longest time between frames of each, and its stretches. */
async function undoAndRedo(program, VIEW, log, settledLength) {
  for (const [what, keys] of [['undo', [KEY.control, 'z']], ['redo', [KEY.control, KEY.shift, 'z']]]) {
    await program.execute(`${VIEW}.focus(); return true;`);
    await sleep(500);
    const length = await program.execute(`return ${VIEW}.state.doc.length`);
    const origin = await program.execute(instrumentEditor({ textReads: options['text-reads'] }));
    const logFrom = log.length;
    await program.execute(`window.__qwTrace.clickAt = performance.now(); return true;`);
    await program.pressKeys(keys);
    await inPage(program, `${VIEW}.state.doc.length !== ${length}`, what, 180000);
    // Undone and redone in pieces: done once the length holds.
    await settledLength();
    await sleep(Number(options.after) * 1000);
    const seen = await program.execute(COLLECT_TRACE);
    const gcs = engineCollections(log.slice(logFrom)).map(([name, s, e]) => [name, s - origin, e - origin]);
    console.log(`${what} of the replace-all: longest ${f(seen.longest)} ms (${seen.gaps.length} over 40 ms)`);
    // The editor's own work on the pieces (spans of 1 ms or more): the state's fields, and each dispatch whole.
    for (const name of ['state.applyTransaction (fields)', 'view.dispatch']) {
      const times = seen.spans.filter(([n, s]) => n === name && s >= seen.clickAt).map(([, s, e]) => e - s);
      const total = times.reduce((sum, t) => sum + t, 0);
      console.log(`  ${name}: ${times.length} of 1 ms or more, longest ${f(Math.max(0, ...times))} ms, total ${f(total)} ms`);
    }
    if (options.summary) continue;
    for (const [from, to] of seen.gaps.filter(([s, e]) => e - s > 60)) {
      console.log(`  gap ${f(from - seen.clickAt)}–${f(to - seen.clickAt)} ms after the key (${f(to - from)} ms)`);
      for (const [name, s, e] of seen.spans) if (e >= from - 2 && s <= to + 2 && e - s >= 5) console.log(`    ${f(s - seen.clickAt)} +${f(e - s)} ms  ${name}`);
      for (const [name, s, e] of gcs) if (e >= from - 5 && s <= to + 5) console.log(`    ${f(s - seen.clickAt)} to ${f(e - seen.clickAt)} ms  collection: ${name}`);
    }
  }
}

async function round(index) {
  const log = [];
  const folders = await homeWithScript();
  const program = await Program.start({
    binary: options.binary,
    folders,
    env: { JSC_logGC: '1' },
    onOutput: (text, at) => log.push({ text, at }),
  });
  try {
    await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile?.root?.view?.state.doc.length === ${scriptText.length}`, 'the script', 180000);
    await idleFrom(program.pid, 30000);
    if (options.spelling === 'on') {
      await clickByText(program, '[role=menubar] [role=menuitem]', 'View');
      await clickByText(program, MENU_ITEM, 'Check spelling');
      await inPage(program, `/misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`, 'spelling', 120000);
      await idleFrom(program.pid, 30000);
    }
    if (options.views) {
      for (const [tab, mode] of [['Read', 'preview'], ['Cast', 'cast'], ['Locations', 'locations'], ['Write', 'write']]) {
        await clickByText(program, '.writer-pane__tab', tab);
        await inPage(program, `document.querySelector('.writer-pane[data-mode=${mode}]')`, tab);
        await idleFrom(program.pid, 30000);
      }
    }
    await sleep(Number(options['wait-before']) * 1000);
    if (options.find) {
      await findRound(program, log);
      return;
    }
    await openSearchPanel(program);
    const query = (search, replacement) => setSearchQuery(program, search, replacement);
    const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
    let length = scriptText.length;
    // A replace-all made in pieces changes the length piece by piece: done once it holds for a second.
    const settledLength = async () => {
      const read = () => program.execute(`return ${VIEW}.state.doc.length`);
      for (let before = -1, now = await read(); ; before = now, now = await read()) {
        if (now === before) return now;
        await sleep(1000);
      }
    };
    const gone = (search, replacement) =>
      byLength
        ? inPage(program, `${VIEW}.state.doc.length !== ${length}`, 'the replacement', 180000).then(async () => (length = await settledLength()))
        : inPage(program, `!${VIEW}.state.doc.toString().includes(${JSON.stringify(` ${search} `)})`, 'the replacement');
    // The real scripts have no Mara: only the word there.
    const replaces = [...(options.real16 ? [] : [['Mara', byLength ? 'Mia' : 'Maya']]), [options.word, byLength ? 'te' : 'teh']];
    for (const [search, replacement] of replaces) {
      await query(search, replacement);
      await sleep(500);
      const origin = await program.execute(instrumentEditor({ textReads: options['text-reads'] }));
      const logFrom = log.length;
      const sampler = options.perf
        ? sampleThreads(await descendants(program.pid, 'WebKitWebProcess'), path.join(folders.home, `threads-${index}.data`))
        : null;
      // perf takes a moment to attach.
      if (sampler) await sleep(500);
      await program.execute(`window.__qwTrace.clickAt = performance.now(); document.querySelector('.cm-search button[name=replaceAll]').click(); return true;`);
      await gone(search, replacement);
      await sleep(Number(options.after) * 1000);
      const seen = await program.execute(COLLECT_TRACE);
      // perf now and then leaves an empty file on a busy machine: that replace goes without samples.
      const samples = sampler
        ? await sampler.stop().catch((error) => {
            console.log(`  (no thread samples: ${String(error.message).split('\n')[0]})`);
            return null;
          })
        : null;
      await sleep(200);
      const gcs = engineCollections(log.slice(logFrom)).map(([what, s, e]) => [what, s - origin, e - origin]);
      console.log(`round ${index + 1}, ${search} → ${replacement}: longest ${f(seen.longest)} ms; collections meanwhile: ${gcs.length}`);
      const perfSplit = (from, to) => {
        if (!samples) return '';
        const { kinds, offCpu } = threadTimeBetween(samples, origin + from, origin + to);
        return `    the page's thread: ${[...kinds.map(([kind, ms]) => `${kind} ${f(ms)}`), `off the CPU ${f(offCpu)}`].join(', ')} (ms)`;
      };
      if (!options.summary) {
        for (const [what, s] of gcs) console.log(`    at ${f(s - seen.start)} ms: ${what}`);
        for (const [from, to] of seen.gaps) {
          console.log(`  gap ${f(from - seen.start)}–${f(to - seen.start)} ms (${f(to - from)} ms)`);
          for (const [name, s, e] of seen.spans) {
            if (e >= from - 2 && s <= to + 2) console.log(`    ${f(s - seen.start)} +${f(e - s)} ms  ${name}`);
          }
          for (const [what, s, e] of gcs) {
            if (e >= from - 5 && s <= to + 5) console.log(`    ${f(s - seen.start)} to ${f(e - seen.start)} ms  collection: ${what}`);
          }
          if (samples) console.log(perfSplit(from, to));
        }
      }
      const parts = phases(seen, gcs);
      if (!parts) {
        console.log('  the text never changed');
        continue;
      }
      const [searching, pieces, after] = parts;
      console.log(
        `  search ${f(searching.to - searching.from)} ms, pieces ${f(pieces.to - pieces.from)} ms (${seen.changes.length} edits), ` +
          `total ${f(pieces.to - searching.from)} ms`,
      );
      for (const part of parts) {
        console.log(
          `  ${part.name}: longest stretch ${f(part.longest)} ms, ${part.gaps.length} over 40 ms; ` +
            `${part.collections} collections freed ${part.freed} MB`,
        );
        // The whole phase's time on the page's thread, by what it did.
        if (samples && part.name !== 'after') console.log(perfSplit(part.from, part.to));
      }
      if (options.summary) {
        // The five longest, in the order they came.
        const longest = [...after.gaps].sort(([s1, e1], [s2, e2]) => e2 - s2 - (e1 - s1)).slice(0, 5);
        for (const [from, to] of longest.sort(([s1], [s2]) => s1 - s2)) {
          console.log(`  after the last piece, at +${f(from - after.from)} ms: ${f(to - from)} ms`);
          if (samples) console.log(perfSplit(from, to));
        }
      }
    }
    if (options.undo) await undoAndRedo(program, VIEW, log, settledLength);
  } finally {
    await stopWithPage(program);
  }
  const gcLines = log.flatMap(({ text }) => text.split("\n")).filter((line) => line.includes("GC"));
  console.log(`  the engine logged ${gcLines.length} lines about collections${gcLines.length ? `, e.g. ${gcLines.slice(-2).join(" / ")}` : ""}`);
}

if (!existsSync(options.binary)) throw new Error(`no program at ${options.binary}`);
for (let i = 0; i < Number(options.rounds); i++) await round(i);
