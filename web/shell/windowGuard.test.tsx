import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { installFakeNative, settle, type FakeNative } from './testing/fakeNative';
import { captureUnhandledRejections, type RejectionCapture } from './testing/unhandled';
import {
  QUIT_LISTEN_FAILED,
  shortcutAction,
  useWindowGuard,
  windowTitle,
  type WindowGuardOptions,
} from './windowGuard';
import { CLOSE_REQUESTED_EVENT, QUIT_REQUESTED_EVENT } from './windowService';
import { handingOver } from './handOver';

function Guard(props: WindowGuardOptions) {
  useWindowGuard(props);
  return null;
}

function guardOptions(overrides: Partial<WindowGuardOptions> = {}): WindowGuardOptions {
  return {
    title: 'Untitled',
    isDirty: false,
    confirmClose: vi.fn(async () => true),
    onNew: vi.fn(),
    onOpen: vi.fn(),
    onSave: vi.fn(),
    onSaveAs: vi.fn(),
    ...overrides,
  };
}

/** A confirmation the test answers by hand, like a writer looking at the discard question. */
function pendingConfirmation() {
  const answers: Array<(yes: boolean) => void> = [];
  const confirmClose = vi.fn(
    () => new Promise<boolean>((resolve) => answers.push(resolve)),
  );
  return { confirmClose, answer: (yes: boolean) => answers.shift()?.(yes) };
}

let native: FakeNative;
afterEach(() => {
  cleanup();
  native?.restore();
});

describe('windowTitle', () => {
  it.each([
    ['Untitled', false, 'Untitled \u2014 Quorvallen Writer'],
    ['Untitled', true, '\u2022 Untitled \u2014 Quorvallen Writer'],
    ['Pilot', false, 'Pilot \u2014 Quorvallen Writer'],
    ['Pilot', true, '\u2022 Pilot \u2014 Quorvallen Writer'],
  ])('%j dirty=%s gives %j', (name, dirty, expected) => {
    expect(windowTitle(name, dirty)).toBe(expected);
  });
});

describe('shortcutAction', () => {
  const press = (key: string, mods: string, defaultPrevented = false) => ({
    key,
    ctrlKey: mods.includes('ctrl'),
    metaKey: mods.includes('meta'),
    shiftKey: mods.includes('shift'),
    altKey: mods.includes('alt'),
    defaultPrevented,
  });

  it.each([
    ['n', 'ctrl', false, 'onNew'],
    ['n', 'meta', false, 'onNew'],
    ['o', 'ctrl', false, 'onOpen'],
    ['o', 'meta', false, 'onOpen'],
    ['s', 'ctrl', false, 'onSave'],
    ['s', 'meta', false, 'onSave'],
    ['S', 'ctrl', false, 'onSave'], // Caps Lock on: still Save, not Save As
    ['S', 'ctrl shift', false, 'onSaveAs'],
    ['s', 'meta shift', false, 'onSaveAs'],
    ['s', 'ctrl alt', false, 'onSave'],
    ['s', 'ctrl meta', false, 'onSave'],
    ['N', 'ctrl shift', false, null],
    ['O', 'ctrl shift', false, null],
    ['s', '', false, null],
    ['s', 'shift', false, null],
    ['s', 'alt', false, null],
    ['q', 'ctrl', false, null],
    ['Enter', 'ctrl', false, null],
    ['s', 'ctrl', true, null], // the editor already saved
    ['n', 'meta', true, null],
  ])('%j with [%s], default prevented %s → %s', (key, mods, prevented, expected) => {
    expect(shortcutAction(press(key, mods, prevented))).toBe(expected);
  });

  it('runs the action of the latest render and prevents only handled presses', () => {
    native = installFakeNative({ desktop: false });
    const first = guardOptions();
    const second = guardOptions();
    const { rerender } = render(<Guard {...first} />);
    rerender(<Guard {...second} />);

    const save = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(save);
    expect(save.defaultPrevented).toBe(true);
    expect(second.onSave).toHaveBeenCalledTimes(1);
    expect(first.onSave).not.toHaveBeenCalled();

    const plain = new KeyboardEvent('keydown', { key: 'x', ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(plain);
    expect(plain.defaultPrevented).toBe(false);

    const handled = new KeyboardEvent('keydown', { key: 's', metaKey: true, bubbles: true, cancelable: true });
    handled.preventDefault();
    document.body.dispatchEvent(handled);
    expect(second.onSave).toHaveBeenCalledTimes(1);
  });
});

describe('title', () => {
  it('follows the name and the unsaved mark in the document and the window', async () => {
    native = installFakeNative();
    const { rerender } = render(<Guard {...guardOptions({ title: 'Untitled' })} />);
    expect(document.title).toBe('Untitled \u2014 Quorvallen Writer');
    rerender(<Guard {...guardOptions({ title: 'Untitled', isDirty: true })} />);
    expect(document.title).toBe('\u2022 Untitled \u2014 Quorvallen Writer');
    rerender(<Guard {...guardOptions({ title: 'Pilot' })} />);
    await settle();
    expect(native.callsTo('plugin:window|set_title').map((call) => call.args)).toEqual([
      { title: 'Untitled \u2014 Quorvallen Writer' },
      { title: '\u2022 Untitled \u2014 Quorvallen Writer' },
      { title: 'Pilot \u2014 Quorvallen Writer' },
    ]);
  });

  it('ignores a refused window title and still sets the document title', async () => {
    native = installFakeNative();
    native.respond('plugin:window|set_title', () => {
      throw 'Command plugin:window|set_title not allowed by ACL';
    });
    const rejections = captureUnhandledRejections();
    try {
      render(<Guard {...guardOptions({ title: 'Pilot', isDirty: true })} />);
      await settle();
      expect(document.title).toBe('\u2022 Pilot \u2014 Quorvallen Writer');
      expect(rejections.reasons).toEqual([]);
    } finally {
      rejections.restore();
    }
  });
});

describe('quit guard', () => {
  let rejections: RejectionCapture;
  beforeEach(() => {
    rejections = captureUnhandledRejections();
    native = installFakeNative();
  });
  afterEach(() => rejections.restore());

  async function mount(options: WindowGuardOptions, strict = false) {
    const view = render(strict ? <StrictMode><Guard {...options} /></StrictMode> : <Guard {...options} />);
    await settle();
    return view;
  }

  it('quits at once when nothing is unsaved', async () => {
    const options = guardOptions();
    await mount(options);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(options.confirmClose).not.toHaveBeenCalled();
    expect(native.callsTo('quit')).toHaveLength(1);
  });

  it.each([
    ['Keep editing', false, 0],
    ['Discard changes', true, 1],
  ])('with unsaved text, %s gives %i quit', async (_answer, yes, quits) => {
    const options = guardOptions({ isDirty: true, confirmClose: vi.fn(async () => yes) });
    await mount(options);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(options.confirmClose).toHaveBeenCalledTimes(1);
    expect(native.callsTo('quit')).toHaveLength(quits);
  });

  it('asks once for two quick quit requests and quits once', async () => {
    const { confirmClose, answer } = pendingConfirmation();
    await mount(guardOptions({ isDirty: true, confirmClose }));
    native.emit(QUIT_REQUESTED_EVENT);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    native.emit(QUIT_REQUESTED_EVENT);
    answer(true);
    await settle();
    expect(confirmClose).toHaveBeenCalledTimes(1);
    expect(native.callsTo('quit')).toHaveLength(1);
  });

  it('keeps running when the confirmation throws, and asks again on the next request', async () => {
    const confirmClose = vi
      .fn<() => Promise<boolean>>()
      .mockRejectedValueOnce(new Error('dialog unavailable'))
      .mockResolvedValueOnce(true);
    await mount(guardOptions({ isDirty: true, confirmClose }));
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(native.callsTo('quit')).toHaveLength(0);
    expect(rejections.reasons).toEqual([new Error('dialog unavailable')]);

    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(confirmClose).toHaveBeenCalledTimes(2);
    expect(native.callsTo('quit')).toHaveLength(1);
  });

  it('handles a later request after a failed quit call', async () => {
    native.respond('quit', () => {
      throw 'quit failed';
    });
    await mount(guardOptions());
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(native.callsTo('quit')).toHaveLength(2);
    expect(rejections.reasons).toEqual(['quit failed', 'quit failed']);
  });

  it('reads the unsaved state of the latest render', async () => {
    const clean = guardOptions();
    const view = await mount(clean);
    const dirty = guardOptions({ isDirty: true, confirmClose: vi.fn(async () => false) });
    view.rerender(<Guard {...dirty} />);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(dirty.confirmClose).toHaveBeenCalledTimes(1);
    expect(native.callsTo('quit')).toHaveLength(0);
  });

  it('gives exactly one quit per request under StrictMode', async () => {
    const options = guardOptions();
    await mount(options, true);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(native.callsTo('quit')).toHaveLength(1);

    const dirty = guardOptions({ isDirty: true });
    cleanup();
    await mount(dirty, true);
    native.emit(QUIT_REQUESTED_EVENT);
    await settle();
    expect(dirty.confirmClose).toHaveBeenCalledTimes(1);
    expect(native.callsTo('quit')).toHaveLength(2);
  });

  it('drops a listener whose registration answers after unmount', async () => {
    const release = native.hold('plugin:event|listen');
    const options = guardOptions();
    const view = render(<Guard {...options} />);
    view.unmount();
    release();
    await settle();
    expect(() => native.emit(QUIT_REQUESTED_EVENT)).not.toThrow();
    await settle();
    expect(native.callsTo('quit')).toHaveLength(0);
  });

  it('reports a failure to listen for quit requests', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      native.respond('plugin:event|listen', (args) => {
        if ((args as { event: string }).event === QUIT_REQUESTED_EVENT) throw 'listen refused';
        return null;
      });
      await mount(guardOptions());
      expect(error).toHaveBeenCalledWith(QUIT_LISTEN_FAILED, 'listen refused');
      expect(rejections.reasons).toEqual([]);
    } finally {
      error.mockRestore();
    }
  });
});

describe('close guard', () => {
  let rejections: RejectionCapture;
  beforeEach(() => {
    rejections = captureUnhandledRejections();
    native = installFakeNative();
  });
  afterEach(() => rejections.restore());

  it.each([
    ['nothing unsaved', 0, 1, false, true],
    ['Keep editing', 1, 0, true, false],
    ['Discard changes', 1, 1, true, true],
  ])('%s → asks %i, destroys %i', async (_case, asks, destroys, isDirty, yes) => {
    const options = guardOptions({ isDirty, confirmClose: vi.fn(async () => yes) });
    render(<StrictMode><Guard {...options} /></StrictMode>);
    await settle();
    native.emit(CLOSE_REQUESTED_EVENT);
    await settle();
    expect(options.confirmClose).toHaveBeenCalledTimes(asks);
    expect(native.callsTo('plugin:window|destroy')).toHaveLength(destroys);
    expect(native.callsTo('quit')).toHaveLength(0);
  });

  it('keeps the window when the confirmation throws', async () => {
    const options = guardOptions({
      isDirty: true,
      confirmClose: vi.fn(async () => {
        throw new Error('dialog unavailable');
      }),
    });
    render(<Guard {...options} />);
    await settle();
    native.emit(CLOSE_REQUESTED_EVENT);
    await settle();
    expect(native.callsTo('plugin:window|destroy')).toHaveLength(0);
    expect(rejections.reasons).toEqual([new Error('dialog unavailable')]);
  });
});

describe('outside the desktop shell', () => {
  it('asks the browser to confirm leaving only while text is unsaved, and never listens natively', async () => {
    native = installFakeNative({ desktop: false });
    const { rerender } = render(<Guard {...guardOptions()} />);
    const leaveClean = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leaveClean);
    expect(leaveClean.defaultPrevented).toBe(false);

    rerender(<Guard {...guardOptions({ isDirty: true })} />);
    const leaveDirty = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leaveDirty);
    expect(leaveDirty.defaultPrevented).toBe(true);

    await act(async () => settle());
    expect(native.calls).toEqual([]);
    expect(document.title).toBe('\u2022 Untitled \u2014 Quorvallen Writer');
  });
});

describe('a close or quit while the first screen hands its held keys over', () => {
  beforeEach(() => {
    native = installFakeNative();
  });
  afterEach(() => handingOver(Promise.resolve(false)));

  // The last render says clean: the held keys are not in the text yet.
  it.each([
    ['Close, keys typed in: asks', CLOSE_REQUESTED_EVENT, true, 1, 'plugin:window|destroy'],
    ['Quit, keys typed in: asks', QUIT_REQUESTED_EVENT, true, 1, 'quit'],
    ['Close, nothing held: closes', CLOSE_REQUESTED_EVENT, false, 0, 'plugin:window|destroy'],
    ['Quit, nothing held: quits', QUIT_REQUESTED_EVENT, false, 0, 'quit'],
  ])('%s once the hand-over is done', async (_case, event, typedIn, asks, ending) => {
    let handOver: (typedIn: boolean) => void = () => undefined;
    handingOver(new Promise<boolean>((resolve) => (handOver = resolve)));
    const { confirmClose, answer } = pendingConfirmation();
    render(<Guard {...guardOptions({ isDirty: false, confirmClose })} />);
    await settle();
    native.emit(event);
    await settle();
    expect(confirmClose).not.toHaveBeenCalled();
    expect(native.callsTo(ending)).toHaveLength(0);
    handOver(typedIn);
    await settle();
    expect(confirmClose).toHaveBeenCalledTimes(asks);
    if (asks > 0) {
      // Nothing goes before the writer answers.
      expect(native.callsTo(ending)).toHaveLength(0);
      answer(true);
      await settle();
    }
    expect(native.callsTo(ending)).toHaveLength(1);
  });
});
