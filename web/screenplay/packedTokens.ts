// A token list kept as a few columns instead of an object a token: the longest scripts parse into
// hundreds of thousands of tokens, which as objects hold several times the script's size. Unpacking
// gives back tokens equal to the ones packed, field for field and in the same order.

import { packText, unpackText, type PackedText } from './packedText';
import type { ScriptToken } from './tokenTypes';

/** One field of a token shape: its name and how its value is kept. */
type FieldKind =
  /** A string, next in the joined strings. */
  | { key: string; kind: 'string' }
  /** A number, next in the numbers. */
  | { key: string; kind: 'number' }
  /** The same value in every token of the shape (the type, flags, undefined, null). */
  | { key: string; kind: 'fixed'; value: unknown }
  /** Anything else, next in the other values. */
  | { key: string; kind: 'other' };

export interface PackedTokens {
  /** Each distinct shape once: its fields in their order. */
  shapes: FieldKind[][];
  /** The shape of each token. */
  shapeOf: Uint16Array | Uint32Array;
  /** Every string value, in token and field order, as one text of character codes. */
  strings: PackedText;
  stringLengths: Int32Array;
  /** Every number value, in token and field order. */
  numbers: Int32Array | Float64Array;
  others: unknown[];
}

/** Values the shape holds itself: the type, and values with few possibilities. */
function isFixed(key: string, value: unknown): boolean {
  return key === 'type' || value === undefined || value === null || typeof value === 'boolean';
}

function kindOf(key: string, value: unknown): FieldKind['kind'] {
  if (isFixed(key, value)) return 'fixed';
  if (typeof value === 'string') return 'string';
  if (typeof value === 'number') return 'number';
  return 'other';
}

/** Whether `token` has exactly the fields of `shape`, in its order, each kept the same way. */
function fitsShape(token: ScriptToken, shape: readonly FieldKind[]): boolean {
  let at = 0;
  for (const key in token) {
    const field = shape[at++];
    if (field === undefined || field.key !== key) return false;
    const value = (token as unknown as Record<string, unknown>)[key];
    if (field.kind === 'fixed' ? !Object.is(value, field.value) : kindOf(key, value) !== field.kind) return false;
  }
  return at === shape.length;
}

function shapeFields(token: ScriptToken): FieldKind[] {
  return Object.keys(token).map((key): FieldKind => {
    const value = (token as unknown as Record<string, unknown>)[key];
    const kind = kindOf(key, value);
    return kind === 'fixed' ? { key, kind, value } : { key, kind };
  });
}

function isInt32(value: number): boolean {
  return (value | 0) === value && !Object.is(value, -0);
}

export function packTokens(tokens: readonly ScriptToken[]): PackedTokens {
  const shapes: FieldKind[][] = [];
  // The shapes seen for each type: a token is matched against these few, not described afresh.
  const shapesOfType = new Map<string, number[]>();
  const shapeOf = tokens.length > 0 ? new Uint32Array(tokens.length) : new Uint32Array(0);
  const strings: string[] = [];
  const numbers: number[] = [];
  const others: unknown[] = [];
  let allInt32 = true;
  for (let at = 0; at < tokens.length; at++) {
    const token = tokens[at];
    let candidates = shapesOfType.get(token.type);
    if (candidates === undefined) shapesOfType.set(token.type, (candidates = []));
    let index = candidates.find((candidate) => fitsShape(token, shapes[candidate]));
    if (index === undefined) {
      index = shapes.length;
      shapes.push(shapeFields(token));
      candidates.push(index);
    }
    shapeOf[at] = index;
    const fields = token as unknown as Record<string, unknown>;
    for (const field of shapes[index]) {
      if (field.kind === 'fixed') continue;
      const value = fields[field.key];
      if (field.kind === 'string') strings.push(value as string);
      else if (field.kind === 'number') {
        numbers.push(value as number);
        if (allInt32 && !isInt32(value as number)) allInt32 = false;
      } else others.push(value);
    }
  }
  return {
    shapes,
    shapeOf: shapes.length <= 0x10000 ? Uint16Array.from(shapeOf) : shapeOf,
    strings: packText(strings.join('')),
    stringLengths: Int32Array.from(strings, (text) => text.length),
    numbers: allInt32 ? Int32Array.from(numbers) : Float64Array.from(numbers),
    others,
  };
}

export function unpackTokens(packed: PackedTokens): ScriptToken[] {
  return new PackedTokenReader(packed).readTo(packed.shapeOf.length);
}

/** The value a shape holds itself for `key` (the type, a flag), or undefined. */
export function shapeValue(shape: readonly FieldKind[], key: string): unknown {
  const field = shape.find((candidate) => candidate.key === key);
  return field?.kind === 'fixed' ? field.value : undefined;
}

/**
 * Unpacks packed tokens front to back, a stretch at a time: only the stretch's strings are made
 * into a string, and its tokens are equal to the same stretch of `unpackTokens`.
 */
export class PackedTokenReader {
  /** The next token, and where its strings, numbers and other values start. */
  private at = 0;
  private stringAt = 0;
  private stringIndex = 0;
  private numberIndex = 0;
  private otherIndex = 0;
  private readonly stringsOfShape: number[];

  constructor(private readonly packed: PackedTokens) {
    this.stringsOfShape = packed.shapes.map((shape) => shape.filter((field) => field.kind === 'string').length);
  }

  /** The tokens from the last one read up to (not including) `end`. */
  readTo(end: number): ScriptToken[] {
    const { shapes, shapeOf, stringLengths, numbers, others } = this.packed;
    const from = this.at;
    end = Math.min(end, shapeOf.length);
    let fields = 0;
    for (let at = from; at < end; at++) fields += this.stringsOfShape[shapeOf[at]];
    let length = 0;
    for (let index = this.stringIndex; index < this.stringIndex + fields; index++) length += stringLengths[index];
    const strings = unpackText(this.packed.strings.subarray(this.stringAt, this.stringAt + length));
    const tokens: ScriptToken[] = new Array(Math.max(0, end - from));
    let stringAt = 0;
    for (let at = from; at < end; at++) {
      const token: Record<string, unknown> = {};
      for (const field of shapes[shapeOf[at]]) {
        switch (field.kind) {
          case 'fixed':
            token[field.key] = field.value;
            break;
          case 'string': {
            const size = stringLengths[this.stringIndex++];
            token[field.key] = strings.slice(stringAt, stringAt + size);
            stringAt += size;
            break;
          }
          case 'number':
            token[field.key] = numbers[this.numberIndex++];
            break;
          case 'other':
            token[field.key] = others[this.otherIndex++];
            break;
        }
      }
      tokens[at - from] = token as unknown as ScriptToken;
    }
    this.at = Math.max(from, end);
    this.stringAt += length;
    return tokens;
  }
}
