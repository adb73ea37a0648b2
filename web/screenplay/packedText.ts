// A long string kept as a block of character codes, so it crosses between the page and a worker
// as bytes handed over or copied whole: a string that long would be read into the receiving
// thread's heap, a character at a time, before any handler of ours runs. Codes are kept as they
// are (a lone surrogate too), one byte each when every one fits.

export type PackedText = Uint8Array | Uint16Array;

/** Characters turned into a string at once when unpacking: well under any engine's argument limit. */
const CODES_PER_CALL = 8192;

export function packText(text: string): PackedText {
  let wide = false;
  for (let at = 0; at < text.length; at++) {
    if (text.charCodeAt(at) > 0xff) {
      wide = true;
      break;
    }
  }
  const codes = wide ? new Uint16Array(text.length) : new Uint8Array(text.length);
  for (let at = 0; at < text.length; at++) codes[at] = text.charCodeAt(at);
  return codes;
}

export function unpackText(codes: PackedText): string {
  const parts: string[] = [];
  for (let at = 0; at < codes.length; at += CODES_PER_CALL) {
    parts.push(String.fromCharCode.apply(null, codes.subarray(at, at + CODES_PER_CALL) as unknown as number[]));
  }
  return parts.join('');
}
