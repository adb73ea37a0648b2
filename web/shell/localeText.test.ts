import { afterEach, describe, expect, it, vi } from 'vitest';
import { clockText, countText } from './localeText';

// What the engine's formatters write for the page's language: the C locale is the engine's
// US English without grouping.
const FORMATTER_LOCALE: Record<string, string> = { 'en-US': 'en-US', en: 'en', C: 'en-US-u-va-posix' };

function pageIn(language: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('countText', () => {
  const counts = [0, 7, 999, 1000, 9999, 12345, 999999, 1234567, Number.MAX_SAFE_INTEGER, -1, -1234];
  it.each(Object.keys(FORMATTER_LOCALE))('writes counts as the formatter does for a page in %s', (language) => {
    pageIn(language);
    const formatter = new Intl.NumberFormat(FORMATTER_LOCALE[language]);
    expect(counts.map(countText)).toEqual(counts.map((count) => formatter.format(count)));
  });

  it('leaves other languages and numbers that are not whole counts to the formatter', () => {
    pageIn('en-US');
    expect([1.5, -0, Number.NaN, 2 ** 60].map(countText)).toEqual(['1.5', '-0', 'NaN', '1,152,921,504,606,847,000']);
    pageIn('de-DE');
    // The formatter's own default is the test machine's, so only its use is checked here.
    expect(countText(1234567)).toBe(new Intl.NumberFormat().format(1234567));
  });
});

describe('clockText', () => {
  const times = [
    [0, 0],
    [0, 5],
    [9, 5],
    [11, 59],
    [12, 0],
    [12, 30],
    [13, 5],
    [23, 59],
  ].map(([hour, minute]) => new Date(2026, 0, 2, hour, minute, 42));
  const asFormatter = (locale: string) => (time: Date) => time.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });

  it.each(Object.keys(FORMATTER_LOCALE))('writes the hour and minute as the formatter does for a page in %s', (language) => {
    pageIn(language);
    expect(times.map((time) => clockText(time))).toEqual(times.map(asFormatter(FORMATTER_LOCALE[language])));
  });

  it('takes a named locale over the page language', () => {
    pageIn('de-DE');
    expect(clockText(times[6], 'en-US')).toBe('01:05 PM');
    pageIn('en-US');
    expect(times.map((time) => clockText(time, 'en-GB'))).toEqual(times.map(asFormatter('en-GB')));
    expect(clockText(times[6], 'en-GB')).toBe('13:05');
  });
});
