import { describe, expect, it } from 'vitest';
import { ValueSync, type IncomingValue } from './valueSync';

type Step = ['changed', string] | ['receive', string, IncomingValue];

describe('ValueSync', () => {
  it.each<[string, string, Step[]]>([
    [
      'text from elsewhere after typing that came back to where it began',
      'abc',
      [
        ['changed', 'abcx'],
        ['changed', 'abc'],
        ['receive', 'New', 'external'],
      ],
    ],
    [
      'text from elsewhere while the parent is still behind',
      'abc',
      [
        ['changed', 'abcx'],
        ['receive', 'Remote', 'external'],
        ['receive', 'abcx', 'external'],
      ],
    ],
    [
      'late echoes of every reported text, however many',
      '',
      [
        ...Array.from({ length: 40 }, (_, i): Step => ['changed', 'x'.repeat(i + 1)]),
        ['receive', 'x', 'stale'],
        ['receive', 'x'.repeat(20), 'stale'],
        ['receive', 'x'.repeat(40), 'caught-up'],
      ],
    ],
    [
      'a text from before the parent caught up counts as new text',
      'a',
      [
        ['changed', 'ab'],
        ['receive', 'ab', 'caught-up'],
        ['changed', 'abc'],
        ['receive', 'abc', 'caught-up'],
        ['receive', 'ab', 'external'],
      ],
    ],
  ])('%s', (_, initial, steps) => {
    const sync = new ValueSync(initial);
    for (const step of steps) {
      if (step[0] === 'changed') sync.changed(step[1]);
      else expect(sync.receive(step[1]), step[1]).toBe(step[2]);
    }
  });
});
