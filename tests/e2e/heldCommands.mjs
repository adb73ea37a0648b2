// Native commands held or refused in the page, as a slow or failing disk would answer them, until a
// check lets them go: the same on a quiet machine and a loaded one.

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
