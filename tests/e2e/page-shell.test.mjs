// The page's start inside the real window: its console reaches the native log file.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';

const running = programsStoppedAtEnd();

test("the page's warnings, errors and rejections are written to the native log", async () => {
  const program = await running.start();
  await program.execute(`
    console.error('desktop: probe error', new TypeError('probe message 4711'));
    console.warn('writer: probe warning', { b: 2 });
    console.log('probe plain line');
    Promise.reject('probe rejection');
    return true;`);
  const log = await waitFor(
    async () => {
      const text = await program.log();
      return ['probe error', 'probe warning', 'probe rejection'].every((part) => text.includes(part)) && text;
    },
    { what: 'the forwarded lines in the log file' },
  );
  // This engine's stacks are frames only: the message must still reach the log.
  assert.match(log, /\[webview[^\]]*\]\[ERROR\] desktop: probe error TypeError: probe message 4711( \||$)/m);
  assert.match(log, /\[webview[^\]]*\]\[WARN\] writer: probe warning \{"b":2\}$/m);
  assert.match(log, /\[webview[^\]]*\]\[ERROR\] unhandled rejection: probe rejection$/m);
  assert.doesNotMatch(log, /probe plain line/);
  await running.stop(program);
});

test('with nothing unsaved, Quit from the menu ends the program through the page', async () => {
  const program = await running.start();
  assert.equal(await program.execute('return document.title'), 'Untitled \u2014 Quorvallen Writer');
  await program.pressDesktopKeys(['Control_L', 'q']);
  await program.waitForExit();
  assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
  await running.stop(program);
});

test('with nothing unsaved, the close button closes the window and ends the program', async () => {
  const program = await running.start();
  await program.pressCloseButton();
  await program.waitForExit();
  assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
  await running.stop(program);
});
