import { describe, expect, it } from 'vitest';
import { SERVICE_TEXT_LIMIT, serviceText } from './serviceText';

describe('serviceText', () => {
  const long = 'A'.repeat(10_000);
  it.each<[string, string, string]>([
    ['plain words', 'Night Shift', 'Night Shift'],
    ['a right-to-left title with its marks', 'משמרת\u200F לילה', 'משמרת\u200F לילה'],
    ['an override that would turn the sentence around', 'Pilot\u202Eevil', 'Pilotevil'],
    ['every embedding, override and isolate', '\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069', 'abcdefgh'],
    ['a NUL and other controls', 'Pi\u0000lo\u0007t\u009B', 'Pilot'],
    ['line breaks and tabs', 'Night\nShift\r\n\tTwo\u2028Three', 'Night Shift Two Three'],
    ['HTML, which stays text', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['ten thousand letters', long, `${'A'.repeat(SERVICE_TEXT_LIMIT - 1)}…`],
    ['exactly the limit', 'B'.repeat(SERVICE_TEXT_LIMIT), 'B'.repeat(SERVICE_TEXT_LIMIT)],
    ['letters outside the first plane, counted whole', '😀'.repeat(SERVICE_TEXT_LIMIT + 1), `${'😀'.repeat(SERVICE_TEXT_LIMIT - 1)}…`],
  ])('%s', (_name, given, shown) => {
    expect(serviceText(given)).toBe(shown);
  });
});
