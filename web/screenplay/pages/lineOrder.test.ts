import { describe, expect, it } from 'vitest';
import { lineOrder, mirroredAt, startsRightToLeft } from './lineOrder';

/** The line as drawn left to right, each right-to-left letter shown as itself. */
function drawn(text: string, rightToLeft?: boolean): string {
  const chars = Array.from(text);
  const { order, levels } = lineOrder(chars, rightToLeft);
  return order.map((index) => mirroredAt(chars[index], levels[index])).join('');
}

describe('the order a line with right-to-left letters is drawn in', () => {
  it.each([
    ['a left-to-right line stays as typed', 'INT. KITCHEN - 3 AM', 'INT. KITCHEN - 3 AM'],
    ['a Hebrew phrase reads right to left', 'שרה פותחת', 'תחתופ הרש'],
    ['its closing stop goes to the far left', 'הישן של סבתא.', '.אתבס לש ןשיה'],
    ['numbers inside it read left to right, in their place', 'שיש 20 מכתבים', 'םיבתכמ 20 שיש'],
    ['a number with separators stays whole', 'עלה 1,250.50 שקל', 'לקש 1,250.50 הלע'],
    ['brackets face the way the phrase reads', '(בשקט)', '(טקשב)'],
    ['a Hebrew place in an English heading', 'INT. מטבח - לילה', 'INT. הליל - חבטמ'],
    ['an English word inside a Hebrew line', 'שלום Mara שלום', 'םולש Mara םולש'],
    ['Arabic with its own digits', 'انتظر ٣ رجال', 'لاجر ٣ رظتنا'],
  ])('%s', (_name, text, expected) => {
    expect(drawn(text)).toBe(expected);
  });
});

describe('a line of a paragraph that reads right to left', () => {
  it.each([
    ['opening with a Latin name, reads right to left', 'Mara אמרה שלום', 'םולש הרמא Mara'],
    ['all Latin, keeps its words but puts its stop at the left', 'John Smith.', '.John Smith'],
    ['opening with a number', '3 ימים', 'םימי 3'],
  ])('%s', (_name, text, expected) => {
    expect(drawn(text, true)).toBe(expected);
  });

  it.each([
    ['שרה פותחת', true],
    ['3 ימים', true],
    ['(בשקט) Mara', true],
    ['Mara אמרה', false],
    ['1999', false],
    ['٣ رجال', true],
  ])('%s reads right to left: %s', (text, expected) => {
    expect(startsRightToLeft(text)).toBe(expected);
  });
});
