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
  const { shapes, shapeOf, stringLengths, numbers, others } = packed;
  const strings = unpackText(packed.strings);
  const tokens: ScriptToken[] = new Array(shapeOf.length);
  let stringAt = 0;
  let stringIndex = 0;
  let numberIndex = 0;
  let otherIndex = 0;
  for (let at = 0; at < shapeOf.length; at++) {
    const token: Record<string, unknown> = {};
    for (const field of shapes[shapeOf[at]]) {
      switch (field.kind) {
        case 'fixed':
          token[field.key] = field.value;
          break;
        case 'string': {
          const length = stringLengths[stringIndex++];
          token[field.key] = strings.slice(stringAt, stringAt + length);
          stringAt += length;
          break;
        }
        case 'number':
          token[field.key] = numbers[numberIndex++];
          break;
        case 'other':
          token[field.key] = others[otherIndex++];
          break;
      }
    }
    tokens[at] = token as unknown as ScriptToken;
  }
  return tokens;
}
