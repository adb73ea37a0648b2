import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { ValueSync, type IncomingValue } from './valueSync';

type Step = ['changed', string] | ['reset', string] | ['receive', string, IncomingValue];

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
      'late echoes of the last 16 reported texts; an older one counts as new text',
      '',
      [
        ...Array.from({ length: 17 }, (_, i): Step => ['changed', 'x'.repeat(i + 1)]),
        ['receive', 'xx', 'stale'],
        ['receive', 'x'.repeat(17), 'caught-up'],
        ['changed', 'x'.repeat(18)],
        ['receive', 'x', 'external'],
      ],
    ],
    [
      'an echo of the first of 17 quick edits replaces the text',
      '',
      [...Array.from({ length: 17 }, (_, i): Step => ['changed', 'y'.repeat(i + 1)]), ['receive', 'y', 'external']],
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
    [
      'a whole new text forgets the texts before it but knows its own echo',
      'a',
      [
        ['changed', 'ab'],
        ['reset', 'New'],
        ['changed', 'New!'],
        ['receive', 'New', 'stale'],
        ['receive', 'ab', 'external'],
      ],
    ],
  ])('%s', (_, initial, steps) => {
    const sync = new ValueSync(initial);
    for (const step of steps) {
      if (step[0] === 'changed') sync.changed(step[1]);
      else if (step[0] === 'reset') sync.reset(step[1]);
      else expect(sync.receive(step[1]), step[1]).toBe(step[2]);
    }
  });
});

it('reads the editor\'s own texts line by line, without joining them first', () => {
  const sync = new ValueSync('');
  sync.changed(Text.of(['INT. HOUSE', 'x'.repeat(3000)]));
  sync.changed(Text.of(['INT. HOUSE', 'x'.repeat(3001)]));
  expect(sync.receive(`INT. HOUSE\n${'x'.repeat(3000)}`)).toBe('stale');
  expect(sync.receive(`INT. HOUSE\n${'x'.repeat(2999)}y`)).toBe('external');
});
