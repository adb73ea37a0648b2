import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, settle, type FakeNative } from './testing/fakeNative';
import {
  LOG_LEVEL_ERROR,
  LOG_LEVEL_WARN,
  forwardConsoleToLog,
  formatLogArguments,
  showLog,
} from './logForwarding';

function errorWithStack(ErrorType: ErrorConstructor, message: string, stack: string | undefined): Error {
  const error = new ErrorType(message);
  Object.defineProperty(error, 'stack', { value: stack, configurable: true });
  return error;
}

const cycle: Record<string, unknown> = { name: 'loop' };
cycle.self = cycle;
const bareCycle: Record<string, unknown> = Object.create(null);
bareCycle.self = bareCycle;
const throwingGetter = {
  get broken(): never {
    throw new Error('getter');
  },
};
const unconvertible = {
  toJSON(): never {
    throw new Error('json');
  },
  toString(): never {
    throw new Error('text');
  },
};
const stackGetterThrows = new Error('boom');
Object.defineProperty(stackGetterThrows, 'stack', {
  get(): never {
    throw new Error('stack');
  },
});

describe('formatLogArguments', () => {
  it.each<[string, unknown[], string]>([
    ['a text, a number and an object', ['a', 1, { b: 2 }], 'a 1 {"b":2}'],
    ['texts unchanged, blanks kept', ['  spaced ', 'x'], '  spaced  x'],
    ['no values', [], ''],
    ['null', [null], 'null'],
    ['undefined', [undefined], 'undefined'],
    ['a boolean and an array', [false, [1, 'a']], 'false [1,"a"]'],
    ['a cycle', [cycle], '[object Object]'],
    ['a big integer', [10n], '10'],
    ['a symbol', [Symbol('s')], 'Symbol(s)'],
    ['a throwing getter', [throwingGetter], '[object Object]'],
    ['a value no conversion can print', [unconvertible, 'next'], '[unprintable] next'],
    ['a cycle without a prototype', [bareCycle], '[unprintable]'],
    ['an error whose stack getter throws', [stackGetterThrows], '[unprintable]'],
    [
      'an error whose stack begins with its message: first three lines',
      [errorWithStack(Error, 'boom', 'Error: boom\n    at a (x.js:1:1)\n    at b (x.js:2:2)\n    at c (x.js:3:3)')],
      'Error: boom |     at a (x.js:1:1) |     at b (x.js:2:2)',
    ],
    [
      'an error whose stack is frames only: name and message first',
      [errorWithStack(TypeError, 'boom', 'a@quorvallen://localhost/app.js:1:1\nb@quorvallen://localhost/app.js:2:2\nc@x:3:3\n')],
      'TypeError: boom | a@quorvallen://localhost/app.js:1:1 | b@quorvallen://localhost/app.js:2:2',
    ],
    [
      'an error without a message whose stack is frames only',
      [errorWithStack(RangeError, '', 'a@x:1:1\nb@x:2:2')],
      'RangeError | a@x:1:1 | b@x:2:2',
    ],
    ['an error with an empty stack', [errorWithStack(Error, 'boom', '')], 'Error: boom'],
    ['an error without a stack', [errorWithStack(SyntaxError, 'bad token', undefined)], 'SyntaxError: bad token'],
    [
      'a message and an error',
      ['writer: preference storage failed', errorWithStack(Error, 'quota', undefined)],
      'writer: preference storage failed Error: quota',
    ],
  ])('%s', (_case, values, expected) => {
    expect(formatLogArguments(values)).toBe(expected);
  });
});

interface FakeConsole {
  console: Console;
  own: Record<'warn' | 'error' | 'log' | 'info' | 'debug', ReturnType<typeof vi.fn>>;
}

function fakeConsole(): FakeConsole {
  const own = { warn: vi.fn(), error: vi.fn(), log: vi.fn(), info: vi.fn(), debug: vi.fn() };
  return { console: { ...own } as unknown as Console, own };
}

function eventWith(type: string, fields: Record<string, unknown>): Event {
  return Object.assign(new Event(type), fields);
}

describe('forwardConsoleToLog', () => {
  let native: FakeNative;
  beforeEach(() => {
    native = installFakeNative();
  });
  afterEach(() => native.restore());

  async function logged(): Promise<unknown[]> {
    await settle();
    return native.callsTo('plugin:log|log').map((call) => call.args);
  }

  it('prints as before and sends warnings and errors at their levels', async () => {
    const { console: target, own } = fakeConsole();
    forwardConsoleToLog(target, new EventTarget() as unknown as Window);
    target.warn('a', 1, { b: 2 });
    target.error('desktop: could not show the log', 'Command show_log failed');
    target.log('plain');
    target.info('info');
    target.debug('debug');
    expect(own.warn).toHaveBeenCalledWith('a', 1, { b: 2 });
    expect(own.error).toHaveBeenCalledWith('desktop: could not show the log', 'Command show_log failed');
    expect(own.log).toHaveBeenCalledWith('plain');
    expect(await logged()).toEqual([
      { level: LOG_LEVEL_WARN, message: 'a 1 {"b":2}' },
      { level: LOG_LEVEL_ERROR, message: 'desktop: could not show the log Command show_log failed' },
    ]);
  });

  it.each<[string, Event, string]>([
    [
      'an uncaught error',
      eventWith('error', { message: 'TypeError: x is null', filename: 'quorvallen://localhost/app.js', lineno: 12 }),
      'uncaught: TypeError: x is null (quorvallen://localhost/app.js:12)',
    ],
    ['an unhandled rejection', eventWith('unhandledrejection', { reason: 'no network' }), 'unhandled rejection: no network'],
    [
      'an unhandled rejection with an error',
      eventWith('unhandledrejection', { reason: errorWithStack(Error, 'gone', undefined) }),
      'unhandled rejection: Error: gone',
    ],
    [
      'a blocked script',
      eventWith('securitypolicyviolation', {
        blockedURI: 'https://cdn.example/x.js',
        effectiveDirective: 'script-src-elem',
        sourceFile: 'quorvallen://localhost/index.html',
        lineNumber: 3,
      }),
      'csp: blocked https://cdn.example/x.js by script-src-elem (quorvallen://localhost/index.html:3)',
    ],
    [
      'an inline script with no source file',
      eventWith('securitypolicyviolation', { blockedURI: '', effectiveDirective: 'script-src', lineNumber: 0 }),
      'csp: blocked inline by script-src (unknown:0)',
    ],
    [
      'an inline style with an empty source file',
      eventWith('securitypolicyviolation', { blockedURI: '', effectiveDirective: 'style-src', sourceFile: '', lineNumber: 7 }),
      'csp: blocked inline by style-src (:7)',
    ],
  ])('logs %s as one error line', async (_case, event, message) => {
    const view = new EventTarget();
    forwardConsoleToLog(fakeConsole().console, view as unknown as Window);
    view.dispatchEvent(event);
    expect(await logged()).toEqual([{ level: LOG_LEVEL_ERROR, message }]);
  });

  it.each([
    ['refuses', () => native.respond('plugin:log|log', () => { throw 'Command plugin:log|log not allowed by ACL'; })],
    ['is gone', () => vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Load failed'); }))],
  ])('writes nothing more when the log %s', async (_case, breakLog) => {
    breakLog();
    const spies = (['warn', 'error', 'log', 'info', 'debug'] as const).map((name) =>
      vi.spyOn(globalThis.console, name).mockImplementation(() => undefined),
    );
    try {
      const { console: target, own } = fakeConsole();
      const view = new EventTarget();
      forwardConsoleToLog(target, view as unknown as Window);
      target.error('first');
      view.dispatchEvent(eventWith('unhandledrejection', { reason: 'second' }));
      await settle();
      expect(own.error).toHaveBeenCalledTimes(1);
      expect(own.warn).not.toHaveBeenCalled();
      for (const spy of spies) expect(spy).not.toHaveBeenCalled();
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
  });

  it('changes nothing outside the desktop shell', async () => {
    native.restore();
    native = installFakeNative({ desktop: false });
    const { console: target, own } = fakeConsole();
    const view = new EventTarget();
    const listen = vi.spyOn(view, 'addEventListener');
    forwardConsoleToLog(target, view as unknown as Window);
    expect(target.warn).toBe(own.warn);
    expect(target.error).toBe(own.error);
    expect(listen).not.toHaveBeenCalled();
    expect(native.calls).toEqual([]);
  });
});

describe('showLog', () => {
  let native: FakeNative;
  beforeEach(() => {
    native = installFakeNative();
  });
  afterEach(() => native.restore());

  it('asks the native half to show the log and passes on its failure', async () => {
    await expect(showLog()).resolves.toBeUndefined();
    expect(native.callsTo('show_log')).toEqual([{ command: 'show_log', args: {} }]);
    native.respond('show_log', () => {
      throw 'Could not open the log folder.';
    });
    await expect(showLog()).rejects.toBe('Could not open the log folder.');
  });
});
