// Scripts of just under the 16 MiB the file commands accept, in the shapes writers bring: very long
// paragraphs and lines, old Mac and mixed line breaks, one boneyard or note over most of it, many
// dual-dialogue pairs or numbered scenes, a huge title page, a byte-order mark, other alphabets,
// and one byte over the limit. Each as the bytes of its file and what the file should hold after
// a word is typed at its end.

/** The largest file the file commands read. */
export const LIMIT = 16 * 1024 * 1024;
/** Room left under the limit for what is typed. */
const BYTES = LIMIT - 64 * 1024;

const scene = (n, eol = '\n') =>
  [
    `INT. HARBOUR OFFICE ${n} - NIGHT`,
    '',
    `Mara crosses the room and stops at the window. Rain runs down the glass; Ben watches from the door.`,
    '',
    'MARA',
    `You said you would be here by nine, and it is scene ${n} already.`,
    '',
    '',
  ].join(eol);

/** Parts from `part(n)` for n = 1, 2, … while they fit in `bytes` of UTF-8 after `head` and before `tail`. */
function filled(head, part, tail = '', bytes = BYTES) {
  const parts = [head];
  let length = Buffer.byteLength(head) + Buffer.byteLength(tail);
  for (let n = 1; ; n++) {
    const next = part(n);
    const size = Buffer.byteLength(next);
    if (length + size > bytes) break;
    parts.push(next);
    length += size;
  }
  parts.push(tail);
  return parts.join('');
}

/** `unit` repeated to `bytes` of UTF-8 (whole units). */
const repeatedTo = (unit, bytes) => unit.repeat(Math.floor(bytes / Buffer.byteLength(unit)));

const sentence = 'The tide comes in over the stones and the gulls lift, turn and settle again on the harbour wall. ';

const plain = (text) => ({ bytes: () => Buffer.from(text()), afterTyping: (bytes, typed) => Buffer.concat([bytes, Buffer.from(typed)]) });

/** An edited script is written with the editor's own line breaks. */
const normalised = (text) => ({ bytes: () => Buffer.from(text()), afterTyping: (bytes, typed) => Buffer.from(editorTextOfFile(bytes) + typed) });

export const SHAPES = [
  { name: 'plain', ...plain(() => filled('Title: Plain\n\n', scene)) },
  {
    name: 'paragraph-1mib',
    ...plain(() => filled(`Title: Long Water\n\nINT. PIER - DAY\n\n${repeatedTo(sentence, 1 << 20).trimEnd()}\n\n`, scene)),
  },
  {
    name: 'line-6mib',
    ...plain(() => filled(`Title: One Breath\n\n${repeatedTo(sentence, 6 << 20).trimEnd()}\n\n`, scene)),
  },
  { name: 'cr-only', ...normalised(() => filled('Title: Old Mac\r\r', (n) => scene(n, '\r'))) },
  { name: 'mixed-breaks', ...normalised(() => filled('Title: Mixed\r\n\r\n', (n) => scene(n, ['\n', '\r\n', '\r'][n % 3]))) },
  { name: 'boneyard', ...plain(() => filled('Title: Buried\n\nINT. TOP - DAY\n\nA start.\n\n/*\n', scene, '*/\n\nINT. BOTTOM - DAY\n\nThe end.\n')) },
  {
    name: 'note',
    ...plain(() => filled('Title: Noted\n\nINT. TOP - DAY\n\n[[A note that runs on.\n', (n) => `Line ${n} of the note, about the harbour and the rain.\n`, 'Its end.]]\n\nThe end.\n')),
  },
  {
    name: 'dual',
    ...plain(() =>
      filled('Title: Both\n\nINT. ROOM - DAY\n\n', (n) => `MARA\nWe go at ${n}.\n\nBEN ^\nNot before ${n + 1}.\n\n${n % 50 === 0 ? `INT. ROOM ${n} - DAY\n\n` : ''}`),
    ),
  },
  { name: 'scene-numbers', ...plain(() => filled('Title: Numbered\n\n', (n) => `INT. ROOM ${n} - DAY #${n}#\n\nMara waits.\n\n`)) },
  {
    name: 'title-page',
    ...plain(() => filled(`Title: Front Matter\nCredit: Written by\nAuthor: A. Writer\nNotes:\n`, (n) => `    Note ${n}: about the harbour, the rain and the ferry.\n`, '\nINT. ROOM - DAY\n\nThe end.\n')),
  },
  {
    name: 'bom',
    bytes: () => Buffer.from(`\uFEFF${filled('Title: Marked\n\n', scene, '', BYTES - 3)}`),
    // The mark is not part of the script: read without it, saved without it.
    afterTyping: (bytes, typed) => Buffer.concat([bytes.subarray(3), Buffer.from(typed)]),
  },
  {
    name: 'japanese',
    ...plain(() =>
      filled('Title: 港の夜\n\n', (n) => `INT. 港の事務所 ${n} - 夜\n\n雨が窓を流れる。マラは窓辺で立ち止まり、ベンは戸口から見ている。\n\nマラ\n九時までに来ると言ったのに、もう第${n}場よ。\n\n`),
    ),
  },
  {
    name: 'arabic',
    ...plain(() => filled('Title: ليل الميناء\n\n', (n) => `INT. مكتب الميناء ${n} - ليل\n\nيسيل المطر على الزجاج. تقف مارا عند النافذة.\n\nمارا\nقلت إنك ستكون هنا في التاسعة، وهذا المشهد ${n}.\n\n`)),
  },
  {
    name: 'over-limit',
    bytes: () => {
      const text = filled('Title: One Too Many\n\n', scene, '', LIMIT);
      return Buffer.concat([Buffer.from(text), Buffer.from('x'.repeat(LIMIT + 1 - Buffer.byteLength(text)))]);
    },
    afterTyping: () => null,
  },
];

/** The text the editor should hold for a file's bytes: without a byte-order mark, every line break "\n". */
export function editorTextOfFile(bytes) {
  return bytes
    .toString('utf8')
    .replace(/^\uFEFF/, '')
    .replace(/\r\n?/g, '\n');
}
