// The checker's binary is also built as parts of a megabyte, listed beside it. The engine hands a
// fetched body to the page on its main thread in one go: the 16 MB binary held the window 0.1-0.7 s
// on a quiet machine and 2-4 s on a busy one, against 0.1-0.2 s for a megabyte there. Fetched a
// part at a time, the window paints between two parts. Without a list (the development server)
// the binary is fetched whole.

/** What the build writes beside a large binary: its size and its parts' names, in order. */
export interface BinaryPartsList {
  size: number;
  parts: string[];
}

/** The size of each part but the last. */
export const BINARY_PART_BYTES = 1024 * 1024;

/** Where the list of the parts of the file at `path` is. */
export function partsListPath(path: string): string {
  return `${path}.parts.json`;
}

/** The list of `source`'s parts as files named after `path`, and their bytes. */
export function splitIntoParts(path: string, source: Uint8Array, partBytes = BINARY_PART_BYTES): {
  list: BinaryPartsList;
  files: { path: string; bytes: Uint8Array }[];
} {
  const files: { path: string; bytes: Uint8Array }[] = [];
  for (let at = 0; at < source.byteLength; at += partBytes) {
    files.push({ path: `${path}.${files.length}`, bytes: source.subarray(at, at + partBytes) });
  }
  const name = (file: string) => file.slice(file.lastIndexOf('/') + 1);
  return { list: { size: source.byteLength, parts: files.map((file) => name(file.path)) }, files };
}

function isPartsList(value: unknown): value is BinaryPartsList {
  const list = value as BinaryPartsList | null;
  return (
    typeof list === 'object' && list !== null && Number.isSafeInteger(list.size) && list.size >= 0 &&
    Array.isArray(list.parts) && list.parts.every((part) => typeof part === 'string' && part !== '' && !part.includes('/'))
  );
}

function failed(response: Response): Error {
  return new Error(`Proofreading model request failed: HTTP ${response.status}`);
}

async function whole(url: string, get: (url: string) => Promise<Response>): Promise<ArrayBuffer> {
  const response = await get(url);
  if (!response.ok) throw failed(response);
  return response.arrayBuffer();
}

/**
 * The bytes of the binary at `url`: its parts one after another when the build listed them, else
 * the whole file. Parts that do not add up to the listed size are an error, never a short binary.
 */
export async function fetchInParts(url: string, get: (url: string) => Promise<Response> = (at) => fetch(at)): Promise<ArrayBuffer> {
  const listed = await get(partsListPath(url)).catch(() => null);
  const list: unknown = listed?.ok ? await listed.json().catch(() => null) : null;
  if (!isPartsList(list)) return whole(url, get);
  const bytes = new Uint8Array(list.size);
  let at = 0;
  for (const name of list.parts) {
    const response = await get(new URL(name, url).href);
    if (!response.ok) throw failed(response);
    const part = new Uint8Array(await response.arrayBuffer());
    if (at + part.byteLength > list.size) throw new Error('Proofreading model parts are longer than listed');
    bytes.set(part, at);
    at += part.byteLength;
  }
  if (at !== list.size) throw new Error('Proofreading model parts are shorter than listed');
  return bytes.buffer;
}
