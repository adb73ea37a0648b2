// Files dropped onto the editor from outside. The editor's own drop read every file whole, however
// large, and put in whatever decoded without two control characters in a row: a 50 MB file was
// read and built into the script; a Final Draft file landed as its markup, and a dropped folder or
// a binary file did nothing without a word. Here a drop is judged as an opened script is: plain
// UTF-8 text of at most 16 MiB, told apart before anything is read; what is left out is said.

/** The most a drop may bring: the largest script the program opens. */
export const DROP_LIMIT_BYTES = 16 * 1024 * 1024;

/** Files whose words come in through Import, never as their markup or bytes. */
const IMPORTED = /\.(fdx|pdf|docx)$/i;

/** What the editor's own drop takes for binary. */
const BINARY = /[\x00-\x08\x0e-\x1f]{2}/;

export interface DroppedTexts {
  /** The texts of the files that are plain text, in the order dropped. */
  texts: string[];
  /** Why the first file left out was left out, for the writer; null when none was. */
  refused: string | null;
}

function tooLarge(name: string): string {
  return `${name} is too large to be a script (over 16 MB), so it was not dropped.`;
}

function notText(name: string): string {
  return `${name} isn't plain text, so it was not dropped. Scripts from Final Draft, Word or PDF come in through Import.`;
}

function unreadable(name: string): string {
  return `${name} could not be read, so it was not dropped.`;
}

/** The file's text, decoded by the engine off the page's thread; null when it cannot be read (a folder). */
function readText(file: File): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onerror = () => resolve(null);
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.readAsText(file, 'utf-8');
  });
}

/** Whether `file`'s bytes are UTF-8 throughout; asked only of a text that shows a replacement character. */
function isUtf8(file: File): Promise<boolean> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onerror = () => resolve(false);
    reader.onload = () => {
      try {
        new TextDecoder('utf-8', { fatal: true }).decode(reader.result as ArrayBuffer);
        resolve(true);
      } catch {
        resolve(false);
      }
    };
    reader.readAsArrayBuffer(file);
  });
}

/** Why `file` is left out, or its text. */
async function judge(file: File): Promise<{ text: string } | { refused: string }> {
  if (IMPORTED.test(file.name)) return { refused: notText(file.name) };
  const text = await readText(file);
  if (text === null) return { refused: unreadable(file.name) };
  if (BINARY.test(text)) return { refused: notText(file.name) };
  // A byte that is not UTF-8 reads as the replacement character; one written in the file is kept.
  if (text.includes('\uFFFD') && !(await isUtf8(file))) return { refused: notText(file.name) };
  return { text };
}

/**
 * The texts of dropped `files` that are plain text. Files over the limit together are refused
 * before any is read, so a huge drop costs nothing.
 */
export async function readDroppedFiles(files: readonly File[]): Promise<DroppedTexts> {
  const total = files.reduce((bytes, file) => bytes + file.size, 0);
  if (total > DROP_LIMIT_BYTES) {
    const largest = files.reduce((a, b) => (b.size > a.size ? b : a));
    return { texts: [], refused: tooLarge(largest.name) };
  }
  const judged = await Promise.all(files.map(judge));
  const texts: string[] = [];
  let refused: string | null = null;
  for (const one of judged) {
    if ('text' in one) texts.push(one.text);
    else refused ??= one.refused;
  }
  return { texts, refused };
}

const OPEN_INSTEAD = 'Open a script with Open…, or bring one in from another program with Import.';

/**
 * What to say instead of putting in a drop that brings files only as their addresses, or as nothing
 * the page may read (this engine hides a local file's address from the page, then puts the address
 * in by itself); null for a drop of text or links.
 */
export function refusedFileDrop(data: Pick<DataTransfer, 'types' | 'getData'>): string | null {
  const types = [...(data.types ?? [])];
  if (!types.includes('text/uri-list') && !types.includes('Files')) return null;
  const addresses = data
    .getData('text/uri-list')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  if (addresses.length === 0) return data.getData('Text') === '' ? `Nothing was dropped. ${OPEN_INSTEAD}` : null;
  if (!addresses.every((line) => /^file:/i.test(line))) return null;
  const last = addresses[0].replace(/\/+$/, '').split('/').pop() ?? '';
  let name: string;
  try {
    name = decodeURIComponent(last);
  } catch {
    name = last;
  }
  const what = addresses.length > 1 || !name ? 'The files were' : `${name} was`;
  return `${what} not dropped. ${OPEN_INSTEAD}`;
}
