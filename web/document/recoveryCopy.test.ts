import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHANGED_ON_DISK_MESSAGE } from './fileErrors';
import { RECOVERY_WRITE_FAILED, recoveryWriteDelay } from './recoveryCopy';
import { flush, launchedHarness, SCRIPT, type Harness } from './testing/harness';

const START = Date.UTC(2024, 4, 1, 10, 0, 0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Milliseconds since the test began at which each copy was written. */
function copyTimes(h: Harness): number[] {
  return h.files.callsTo('writeRecovery').map(([copy]) => copy.savedAtMs - START);
}

/** The writer types a character every `every` ms from now until `until` ms after the start. */
async function typeSteadily(h: Harness, every: number, until: number) {
  while (Date.now() - START + every <= until) {
    h.type(h.core.current().documentValue + 'x');
    await vi.advanceTimersByTimeAsync(every);
  }
}

describe('recoveryWriteDelay', () => {
  it.each([
    ['the first copy waits for a pause', 0, null, 0, 1000],
    ['but never past the longest wait', 4500, null, 0, 500],
    ['one copy per interval', 1000, 0, 500, 4000],
    ['a pause once the interval has passed', 10_000, 0, 9000, 1000],
    ['overdue: at once', 9000, 0, 3000, 0],
  ])('%s', (_, now, lastWriteAt, pendingSince, delay) => {
    expect(recoveryWriteDelay(now, lastWriteAt, pendingSince)).toBe(delay);
  });
});

describe('the recovery copy', () => {
  it('is never written for a dirty script whose file saves', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    await typeSteadily(h, 300, 20_000);
    expect(h.files.callsTo('save').length).toBeGreaterThan(3);
    expect(h.files.callsTo('writeRecovery')).toEqual([]);
  });

  it('keeps a new script 1000 ms after the last keystroke', async () => {
    const h = await launchedHarness();
    h.type('F');
    await vi.advanceTimersByTimeAsync(200);
    h.type('FA');
    await vi.advanceTimersByTimeAsync(999);
    expect(copyTimes(h)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.files.callsTo('writeRecovery')).toEqual([
      [{ contents: 'FA', path: null, name: null, baseModifiedMs: null, savedAtMs: START + 1200 }],
    ]);
    // The next copy keeps its distance from this one.
    await vi.advanceTimersByTimeAsync(300);
    h.type('FAD');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(copyTimes(h)).toEqual([1200, 6200]);
  });

  it('is written at the latest 5 s after the first change for a writer who never pauses', async () => {
    const h = await launchedHarness();
    await typeSteadily(h, 300, 12_000);
    expect(copyTimes(h)).toEqual([5000, 10_100]);
  });

  it.each([
    ['set back an hour', -3_600_000],
    ['set forward a day', 86_400_000],
  ])('keeps its waits though the wall clock is %s while a copy waits', async (_, jump) => {
    const h = await launchedHarness();
    h.type('F');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(1);
    h.type('FA');
    await vi.advanceTimersByTimeAsync(500);
    vi.setSystemTime(Date.now() + jump);
    // A writer who never pauses: the next copy is due 5 s after the first change it lacks.
    for (let i = 0; i < 15; i += 1) {
      h.type(h.core.current().documentValue + 'x');
      await vi.advanceTimersByTimeAsync(300);
    }
    const copies = h.files.callsTo('writeRecovery');
    expect(copies).toHaveLength(2);
    // The copy says when it was made by the wall clock, as the writer's machine reads it.
    expect(copies[1][0].savedAtMs - (START + jump)).toBe(6000);
  });

  it('after a failed save: 1000 ms after the last keystroke, at most one per 5000 ms', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    h.files.respond('save', () => {
      throw 'The disk is full.';
    });
    h.type('AB');
    await h.core.save();
    expect(h.core.current().saveState.kind).toBe('error');
    await vi.advanceTimersByTimeAsync(400);
    h.type('ABC');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.files.callsTo('writeRecovery')).toEqual([
      [{ contents: 'ABC', path: SCRIPT.path, name: SCRIPT.name, baseModifiedMs: 500, savedAtMs: START + 1400 }],
    ]);
    await typeSteadily(h, 700, 8000);
    await vi.advanceTimersByTimeAsync(2000);
    const times = copyTimes(h);
    expect(times[0]).toBe(1400);
    for (let i = 1; i < times.length; i += 1) expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(5000);
    expect(times.length).toBe(2);
  });

  it('is kept while autosave stopped for a change on disk', async () => {
    const h = await launchedHarness({ file: SCRIPT, text: 'A' });
    h.files.respond('fileModified', () => 800);
    h.type('AB');
    await h.core.checkDiskChange();
    expect(h.core.current().saveState).toEqual({ kind: 'error', message: CHANGED_ON_DISK_MESSAGE });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(1);
  });

  it.each([
    ['saved', async (h: Harness) => {
      h.files.respond('saveAs', () => ({ path: '/s/N.fountain', name: 'N.fountain', modifiedMs: 3 }));
      await h.core.save();
    }],
    ['typed back to its saved text', async (h: Harness) => h.type('')],
  ])('is removed when the text is %s', async (_, makeClean) => {
    const h = await launchedHarness();
    h.type('words');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(1);
    await makeClean(h);
    await flush();
    expect(h.files.callsTo('clearRecovery')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(1);
  });

  describe('with the text unchanged', () => {
    const IDLE_MS = 60_000;
    const BIG = 'INT. HALL - NIGHT\n\nMara waits.\n\n'.repeat(2000);

    it.each([
      [
        'an imported script left alone',
        async () => {
          const h = await launchedHarness();
          await h.core.importDocument(async () => ({ content: BIG, title: 'Imported' }));
          return h;
        },
      ],
      [
        'a file whose autosave keeps failing',
        async () => {
          const h = await launchedHarness({ file: SCRIPT, text: 'A' });
          h.files.respond('save', () => {
            throw 'The disk is full.';
          });
          h.type(BIG);
          return h;
        },
      ],
      [
        'a new script whose controller is let go and taken up again',
        async () => {
          const h = await launchedHarness();
          h.type(BIG);
          await vi.advanceTimersByTimeAsync(1000);
          h.core.detach();
          h.core.attach();
          return h;
        },
      ],
    ])('%s: one copy, not one per wait', async (_, arrange) => {
      const h = await arrange();
      await vi.advanceTimersByTimeAsync(IDLE_MS);
      const copies = h.files.callsTo('writeRecovery');
      expect(copies).toHaveLength(1);
      expect(copies[0][0].contents).toBe(BIG);
    });

    it('a change after the copy is copied again', async () => {
      const h = await launchedHarness();
      await h.core.importDocument(async () => ({ content: BIG, title: 'Imported' }));
      await vi.advanceTimersByTimeAsync(10_000);
      h.type(BIG + 'x');
      await vi.advanceTimersByTimeAsync(10_000);
      expect(h.files.callsTo('writeRecovery').map(([copy]) => copy.contents.length)).toEqual([BIG.length, BIG.length + 1]);
    });

    it('a copy that failed is written again, though the text is the same', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const h = await launchedHarness();
      h.files.respond('writeRecovery', () => {
        throw 'No space left on device';
      });
      h.type(BIG);
      await vi.advanceTimersByTimeAsync(1000);
      h.files.respond('writeRecovery', () => undefined);
      h.core.detach();
      h.core.attach();
      await vi.advanceTimersByTimeAsync(IDLE_MS);
      expect(h.files.callsTo('writeRecovery')).toHaveLength(2);
    });
  });

  it('reports a failed write as a console warning and tries again, the writer typing no more, until a copy is written', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await launchedHarness();
    h.files.respond('writeRecovery', () => {
      throw 'No space left on device';
    });
    h.type('words');
    await vi.advanceTimersByTimeAsync(1000);
    expect(warn).toHaveBeenCalledWith(RECOVERY_WRITE_FAILED, 'No space left on device');
    // The disk stays full a while: one try per interval.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(copyTimes(h)).toEqual([1000, 6000, 11_000]);
    h.files.respond('writeRecovery', () => undefined);
    await vi.advanceTimersByTimeAsync(5000);
    expect(copyTimes(h)).toEqual([1000, 6000, 11_000, 16_000]);
    // Written: no more tries while the text stays as it is.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(h.files.callsTo('writeRecovery')).toHaveLength(4);
    expect(h.files.callsTo('writeRecovery')[3][0].contents.toString()).toBe('words');
  });
});
