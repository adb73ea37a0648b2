// The sprint timer in the writer pane's toolbar, in the real window: each of its four styles
// running, and the fuse style's finale. The page's wall clock is held still and moved forward by
// hand instead of waiting out the sprint (the timer always counts from its end time and the clock),
// so the time shown is the same however slowly a busy machine runs the checks.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { KEY, Program, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { saveScreenshot } from './writing.mjs';

const running = programsStoppedAtEnd();

/** Holds the page's wall clock still and moves it `ms` forward; timers and animation frames keep real time. */
function moveClock(program, ms) {
  return program.execute(
    `if (!window.__qwClock) {
       window.__qwClock = { ms: Date.now() };
       Date.now = () => window.__qwClock.ms;
     }
     window.__qwClock.ms += arguments[0];
     return true;`,
    [ms],
  );
}

function timerState(program) {
  return program.execute(`
    const timer = document.querySelector('.writer-pane__toolbar .sprint-timer');
    return {
      style: timer.dataset.timerStyle,
      phase: timer.dataset.phase,
      time: timer.querySelector('.sprint-timer__time')?.textContent ?? '',
      minutes: timer.querySelector('.sprint-timer__minutes')?.value ?? '',
      done: timer.classList.contains('sprint-timer--done'),
    };`);
}

function press(program, label) {
  return program.find(`.writer-pane__toolbar .sprint-timer button[aria-label="${label}"]`).then((button) =>
    program.click(button),
  );
}

/**
 * Whether the style's drawing shows the time now: the fuse has burnt down to the time left, and
 * the parts that glide to their new place (the talent's walkers) have stopped gliding.
 */
function drawingCaughtUp(program) {
  return program.executeAsync(`
    const done = arguments[0];
    const display = document.querySelector('.writer-pane__toolbar .sprint-timer__display');
    if (!display) return done(true);
    const fuse = display.querySelector('.sprint-fuse');
    if (fuse && !(Number(fuse.dataset.fuseRemaining) < 0.25)) return done(false);
    const gliding = [...display.querySelectorAll('*')].filter((element) =>
      getComputedStyle(element).transitionProperty.includes('transform'));
    const places = () => gliding.map((element) => {
      const transform = getComputedStyle(element).transform;
      const matrix = new DOMMatrix(transform === 'none' ? undefined : transform);
      return [matrix.e, matrix.f];
    });
    const before = places();
    setTimeout(() => {
      const after = places();
      done(before.every(([x, y], index) => Math.abs(x - after[index][0]) < 0.2 && Math.abs(y - after[index][1]) < 0.2));
    }, 150);`);
}

async function waitForTimer(program, what, check) {
  return waitFor(async () => {
    const state = await timerState(program);
    return check(state) && state;
  }, { what });
}

test('the sprint timer runs in each style and ends with its finale', async () => {
  const program = await Program.start();
  running.add(program);
  try {
    // The timer comes in once the page is up.
    await waitFor(() => program.execute(`return document.querySelector('.sprint-timer__minutes') !== null`), {
      what: 'the sprint timer',
    });
    // A two-minute sprint: the minutes field takes digits only and commits when left.
    await program.click(await program.find('.sprint-timer__minutes'));
    await program.pressKeys([KEY.control, 'a']);
    for (const key of ['2', 'x']) await program.pressKeys([key]);
    await program.pressKeys(['\uE004']);
    assert.deepEqual(await timerState(program), { style: 'classic', phase: 'idle', time: '', minutes: '2', done: false });
    await moveClock(program, 0);

    for (const style of ['classic', 'fuse', 'popcorn', 'talent']) {
      await waitForTimer(program, `the ${style} style`, (state) => state.style === style && state.phase === 'idle');
      await press(program, 'Start sprint');
      await waitForTimer(program, `${style} running`, (state) => state.phase === 'running');
      // 95 seconds on: 25 left, the drawings heat up.
      await moveClock(program, 95_000);
      const state = await waitForTimer(program, `${style} at 25 seconds`, (s) => s.time === '00:25');
      assert.equal(state.phase, 'running');
      await waitFor(() => drawingCaughtUp(program), { what: `the ${style} drawing at 25 seconds` });
      await saveScreenshot(program, `sprint-${style}-running`);

      if (style === 'fuse') {
        // Past the end time: the sprint completes at the next tick and the confetti bursts over the window.
        // The burst lasts about two seconds, which a loaded machine can miss between two looks, so the
        // page notes any piece drawn on the confetti canvas from the start.
        await program.execute(`
          window.__qwConfettiDrawn = false;
          const note = (name) => {
            const draw = CanvasRenderingContext2D.prototype[name];
            CanvasRenderingContext2D.prototype[name] = function (...args) {
              if (this.canvas.classList.contains('sprint-confetti')) window.__qwConfettiDrawn = true;
              return draw.apply(this, args);
            };
          };
          note('fill');
          note('fillRect');
          return true;`);
        await moveClock(program, 30_000);
        await waitForTimer(program, 'the sprint to complete', (s) => s.phase === 'done' && s.done);
        await waitFor(() => program.execute(`return window.__qwConfettiDrawn === true`), {
          what: 'confetti drawn over the window',
          intervalMs: 50,
        });
        await saveScreenshot(program, 'sprint-fuse-finale');
        // The celebration ends by itself, the overlay goes and the timer is ready again.
        await waitFor(
          async () =>
            (await timerState(program)).phase === 'idle' &&
            (await program.execute(`return document.querySelector('.sprint-celebration-overlay') === null`)),
          { what: 'the celebration to end' },
        );
      } else {
        await press(program, 'Reset sprint');
        await waitForTimer(program, `${style} reset`, (s) => s.phase === 'idle');
      }
      if (style !== 'talent') await press(program, 'Switch timer appearance');
    }

    // The chosen style is remembered for the next start.
    assert.equal(await program.execute(`return localStorage.getItem('quorvallen:writer:sprint-style')`), 'talent');
  } finally {
    running.delete(program);
    await program.stop();
  }
});

test('the place kept for the sprint timer while it loads is the timer\'s height, so the toolbar does not grow when it comes in', async () => {
  const program = await Program.start();
  running.add(program);
  try {
    await waitFor(() => program.execute(`return document.querySelector('.writer-pane__toolbar .sprint-timer') !== null`), {
      what: 'the sprint timer',
    });
    // The toolbar with the timer, then with the place the page draws until the timer's chunk is in
    // (the same element the page renders meanwhile): the place has the timer's own height, so the
    // toolbar is the same with either, whichever face the interface's buttons are set in (with a
    // tall one the buttons, not the timer, are the toolbar's tallest).
    const heights = await program.execute(`
      const toolbar = document.querySelector('.writer-pane__toolbar');
      const timer = toolbar.querySelector('.sprint-timer');
      const height = () => toolbar.getBoundingClientRect().height;
      const withTimer = height();
      timer.style.display = 'none';
      const place = document.createElement('div');
      place.className = 'sprint-timer-place writer-pane__sprint';
      timer.after(place);
      const withPlace = height();
      const placeHeight = place.getBoundingClientRect().height;
      place.remove();
      timer.style.display = '';
      return { withTimer, withPlace, place: placeHeight, timer: timer.getBoundingClientRect().height };`);
    assert.ok(heights.timer > 0, JSON.stringify(heights));
    assert.equal(heights.place, heights.timer, JSON.stringify(heights));
    assert.equal(heights.withPlace, heights.withTimer, JSON.stringify(heights));
  } finally {
    running.delete(program);
    await program.stop();
  }
});
