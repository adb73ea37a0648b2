import { describe, expect, it } from 'vitest';
import { lineOrder, mirroredAt } from './lineOrder';

/** The line as drawn left to right, each right-to-left letter shown as itself. */
function drawn(text: string): string {
  const chars = Array.from(text);
  const { order, levels } = lineOrder(chars);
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
