// Native commands held or refused in the page, as a slow or failing disk would answer them, until a
// check lets them go: the same on a quiet machine and a loaded one.
import { waitFor } from './driver.mjs';

/** What happens to a held command: its request waits before the native side runs it (a disk slow to
 * start), or the native side runs it at once and its answer waits in the page (a disk that has
 * written and is slow to say so). */
export const REQUEST = 'request';
export const ANSWER = 'answer';

/**
 * Page code: from now on each request for the native command \`command\` is held (\`how\`: REQUEST or
 * ANSWER) or, given a sentence as \`refusal\`, refused with it as a failing disk answers, while
 * \`window.qwHolding\` is true, until \`qwRelease()\` lets the held ones go.
 */
export const interceptCommand = (command, how, refusal) => `
  const send = window.fetch.bind(window);
  window.qwHolding = true;
  window.qwHeld = [];
  window.fetch = (input, init) => {
    const address = String(input?.url ?? input);
    if (!window.qwHolding || !address.endsWith('/${command}')) return send(input, init);
    ${
      refusal !== undefined
        ? `return Promise.resolve(new Response(JSON.stringify(${JSON.stringify(refusal)}), { status: 500 }));`
        : how === ANSWER
          ? 'return send(input, init).then((answer) => new Promise((resolve) => window.qwHeld.push(() => resolve(answer))));'
          : 'return new Promise((resolve, reject) => window.qwHeld.push(() => send(input, init).then(resolve, reject)));'
    }
  };
  window.qwRelease = () => {
    window.qwHolding = false;
    for (const go of window.qwHeld.splice(0)) go();
  };`;

/** How many requests are held now. */
export function heldRequests(program) {
  return program.execute('return window.qwHeld.length');
}

/**
 * Page code: from now on the page notes, by name, each native event that reaches it
 * (`window.qwEvents`), each native command it sends (`window.qwAsked`) and each answer it has read
 * (`window.qwAnswered`). Install it before `interceptCommand`: a held command counts as sent once
 * it is let go. A check then waits for the event or answer it is about, instead of a fixed time,
 * before it looks for what must not have happened.
 */
export const recordTraffic = `
  window.qwEvents = [];
  window.qwAsked = [];
  window.qwAnswered = [];
  const sink = window.__QUORVALLEN_IPC__;
  const emit = sink.emit.bind(sink);
  sink.emit = (event, payload) => {
    window.qwEvents.push(event);
    return emit(event, payload);
  };
  const ask = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const command = decodeURIComponent(String(input?.url ?? input).split('/').pop());
    window.qwAsked.push(command);
    return ask(input, init).then(async (answer) => {
      await answer.clone().text();
      window.qwAnswered.push(command);
      return answer;
    });
  };`;

/** The native question dialog's command, as `recordTraffic` names it. */
export const QUESTION = 'plugin:dialog|message';

/** What `recordTraffic` has noted so far. */
export function traffic(program) {
  return program.execute('return { events: [...window.qwEvents], asked: [...window.qwAsked], answered: [...window.qwAnswered] }');
}

/** Waits until the native event `event` has reached the page `count` times in all. */
export async function eventReached(program, event, count = 1) {
  await waitFor(async () => (await traffic(program)).events.filter((name) => name === event).length >= count, { what: `the ${event} event in the page` });
}
