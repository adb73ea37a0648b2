// How deep a part's elements nest, watched as its bytes are inflated: a Word part nested a million
// deep was inflated whole (tens of megabytes, seconds) before its reader refused it.

/** The depth the part's reader refuses past; no real document comes near it. */
export const MAX_NESTING = 1024;

const LT = 0x3c;
const GT = 0x3e;
const SLASH = 0x2f;
const QUESTION = 0x3f;
const BANG = 0x21;
const DASH = 0x2d;
const BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;

// Where in the markup a byte falls.
const Where = {
  Text: 0,
  TagStart: 1, // just after "<"
  StartTag: 2,
  Quoted: 3,
  EndTag: 4,
  Instruction: 5, // "<?" to "?>"
  Markup: 6, // "<!" before its kind is known
  Comment: 7, // "<!--" to "-->"
  Cdata: 8, // "<![" to "]]>"
  Declaration: 9, // "<!DOCTYPE" and the like, to ">"
} as const;
type Where = (typeof Where)[keyof typeof Where];

/** Follows the element depth of XML given in pieces, split anywhere. */
export class NestingWatch {
  private depth = 0;
  private where: Where = Where.Text;
  private quote = 0;
  private lastSlash = false;
  // The two bytes before this one, for the ends of comments, sections and instructions.
  private back1 = 0;
  private back2 = 0;

  constructor(private readonly limit = MAX_NESTING) {}

  /** Reads the next piece; false once the elements nest past the bound. */
  push(piece: Uint8Array): boolean {
    let { depth, where, quote, lastSlash, back1, back2 } = this;
    for (let i = 0; i < piece.length; i++) {
      const c = piece[i];
      switch (where) {
        case Where.Text:
          if (c === LT) where = Where.TagStart;
          break;
        case Where.TagStart:
          if (c === SLASH) where = Where.EndTag;
          else if (c === QUESTION) where = Where.Instruction;
          else if (c === BANG) where = Where.Markup;
          else {
            where = Where.StartTag;
            lastSlash = false;
          }
          break;
        case Where.StartTag:
          if (c === GT) {
            if (!lastSlash && ++depth > this.limit) {
              this.depth = depth;
              return false;
            }
            where = Where.Text;
          } else if (c === QUOTE || c === APOSTROPHE) {
            quote = c;
            where = Where.Quoted;
          } else {
            lastSlash = c === SLASH;
          }
          break;
        case Where.Quoted:
          if (c === quote) {
            where = Where.StartTag;
            lastSlash = false;
          }
          break;
        case Where.EndTag:
          if (c === GT) {
            depth = Math.max(0, depth - 1);
            where = Where.Text;
          }
          break;
        case Where.Instruction:
          if (c === GT && back1 === QUESTION) where = Where.Text;
          break;
        case Where.Markup:
          where = c === DASH ? Where.Comment : c === BRACKET ? Where.Cdata : c === GT ? Where.Text : Where.Declaration;
          break;
        case Where.Comment:
          if (c === GT && back1 === DASH && back2 === DASH) where = Where.Text;
          break;
        case Where.Cdata:
          if (c === GT && back1 === CLOSE_BRACKET && back2 === CLOSE_BRACKET) where = Where.Text;
          break;
        case Where.Declaration:
          if (c === GT) where = Where.Text;
          break;
      }
      back2 = back1;
      back1 = c;
    }
    this.depth = depth;
    this.where = where;
    this.quote = quote;
    this.lastSlash = lastSlash;
    this.back1 = back1;
    this.back2 = back2;
    return true;
  }
}
