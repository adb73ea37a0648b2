// A TrueType face rewritten so that every glyph's outline data is of even length. The subsetter
// that embeds faces in the PDF writes its glyph index in half-offsets whenever the subset is small,
// so a glyph of odd length shifts every glyph after it: those print blank or garbled (most Ethiopic
// letters, the Hangul letters of a Chinese fallback face). Padding each glyph with a zero byte,
// which a reader never reaches, keeps every half-offset exact. Glyph numbers stay as they were.

const rewritten = new WeakMap<Uint8Array, Uint8Array>();

interface TableRecord {
  tag: string;
  offset: number;
  length: number;
}

function tables(view: DataView): TableRecord[] {
  const count = view.getUint16(4);
  const records: TableRecord[] = [];
  for (let i = 0; i < count; i += 1) {
    const at = 12 + 16 * i;
    const tag = String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
    records.push({ tag, offset: view.getUint32(at + 8), length: view.getUint32(at + 12) });
  }
  return records;
}

function checksum(data: Uint8Array): number {
  const padded = new Uint8Array((data.length + 3) & ~3);
  padded.set(data);
  const view = new DataView(padded.buffer);
  let sum = 0;
  for (let at = 0; at < padded.length; at += 4) sum = (sum + view.getUint32(at)) >>> 0;
  return sum;
}

/** The face with every glyph of even length; the same bytes when it is so already or is no TrueType face. */
export function evenGlyphs(bytes: Uint8Array): Uint8Array {
  const known = rewritten.get(bytes);
  if (known) return known;
  const result = rewrite(bytes) ?? bytes;
  rewritten.set(bytes, result);
  return result;
}

function rewrite(bytes: Uint8Array): Uint8Array | null {
  if (bytes.length < 12) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = view.getUint32(0);
  if (version !== 0x00010000 && version !== 0x74727565) return null;
  const records = tables(view);
  const find = (tag: string) => records.find((record) => record.tag === tag);
  const head = find('head');
  const loca = find('loca');
  const glyf = find('glyf');
  const maxp = find('maxp');
  if (!head || !loca || !glyf || !maxp) return null;
  const glyphCount = view.getUint16(maxp.offset + 4);
  const longOffsets = view.getInt16(head.offset + 50) === 1;
  if (loca.offset + loca.length > bytes.length || loca.length < (glyphCount + 1) * (longOffsets ? 4 : 2)) return null;
  const offsetAt = (index: number) =>
    longOffsets ? view.getUint32(loca.offset + 4 * index) : 2 * view.getUint16(loca.offset + 2 * index);
  const starts: number[] = [];
  for (let i = 0; i <= glyphCount; i += 1) starts.push(offsetAt(i));
  let odd = false;
  for (let i = 0; i < glyphCount; i += 1) {
    const length = starts[i + 1] - starts[i];
    // A face whose index runs backwards or past its outlines is left for the subsetter to refuse.
    if (length < 0 || glyf.offset + starts[i + 1] > bytes.length) return null;
    odd ||= length % 2 === 1;
  }
  if (!odd) return null;

  let glyfLength = 0;
  for (let i = 0; i < glyphCount; i += 1) glyfLength += (starts[i + 1] - starts[i] + 1) & ~1;
  const newGlyf = new Uint8Array(glyfLength);
  const newLoca = new Uint8Array(4 * (glyphCount + 1));
  const locaView = new DataView(newLoca.buffer);
  let at = 0;
  for (let i = 0; i < glyphCount; i += 1) {
    locaView.setUint32(4 * i, at);
    const length = starts[i + 1] - starts[i];
    newGlyf.set(bytes.subarray(glyf.offset + starts[i], glyf.offset + starts[i + 1]), at);
    at += (length + 1) & ~1;
  }
  locaView.setUint32(4 * glyphCount, at);
  const newHead = bytes.slice(head.offset, head.offset + head.length);
  const headView = new DataView(newHead.buffer);
  headView.setInt16(50, 1);
  headView.setUint32(8, 0);

  const data = new Map<string, Uint8Array>();
  for (const record of records) data.set(record.tag, bytes.subarray(record.offset, record.offset + record.length));
  data.set('glyf', newGlyf);
  data.set('loca', newLoca);
  data.set('head', newHead);

  const directory = 12 + 16 * records.length;
  let size = directory;
  for (const record of records) size += (data.get(record.tag)!.length + 3) & ~3;
  const out = new Uint8Array(size);
  const outView = new DataView(out.buffer);
  out.set(bytes.subarray(0, 12));
  let offset = directory;
  records.forEach((record, index) => {
    const table = data.get(record.tag)!;
    const entry = 12 + 16 * index;
    out.set(bytes.subarray(entry, entry + 4), entry);
    outView.setUint32(entry + 4, checksum(table));
    outView.setUint32(entry + 8, offset);
    outView.setUint32(entry + 12, table.length);
    out.set(table, offset);
    offset += (table.length + 3) & ~3;
  });
  const headAt = outView.getUint32(12 + 16 * records.indexOf(head) + 8);
  outView.setUint32(headAt + 8, (0xb1b0afba - checksum(out)) >>> 0);
  return out;
}
