// A long script handed to an export's worker as slices: a well-formed slice as its UTF-8 bytes,
// whose buffers are moved rather than copied, one with a lone half of a pair as the string itself
// (the encoder would change it). Posting 16 MB of strings held the page for as long as a copy of
// them took; moving the bytes costs nothing, and the worker decodes them.

export type TextSlice = string | Uint8Array;

const LONE_HALF = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

/** The slice as it is best handed over. */
export function sliceToHand(text: string): TextSlice {
  return LONE_HALF.test(text) ? text : new TextEncoder().encode(text);
}

/** The buffers to move with the slices. */
export function sliceBuffers(slices: readonly TextSlice[]): ArrayBuffer[] {
  return slices.flatMap((slice) => (typeof slice === 'string' ? [] : [slice.buffer as ArrayBuffer]));
}

/** Whether the slices can still be read: moved ones are left empty. */
export function slicesUnmoved(slices: readonly TextSlice[]): boolean {
  return slices.every((slice) => typeof slice === 'string' || slice.buffer.byteLength > 0 || slice.byteLength === 0);
}

export function joinSlices(slices: readonly TextSlice[]): string {
  // A slice may begin with U+FEFF that is the script's own character, not a byte-order mark.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  return slices.map((slice) => (typeof slice === 'string' ? slice : decoder.decode(slice))).join('');
}

/** Length of the text (from `start` to `end`) in UTF-8, counted without encoding it. */
export function utf8Length(text: string, start = 0, end = text.length): number {
  let bytes = 0;
  for (let i = start; i < end; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}
