// Reads the few TrueType tables a PDF needs from a face, and cuts the face down to the
// glyphs a document draws. The screenplay faces are simple left-to-right monospaced
// faces, so a character's glyph is its character-map entry; no shaping is needed.

const COMPOSITE_ARGS_ARE_WORDS = 0x0001;
const COMPOSITE_HAS_SCALE = 0x0008;
const COMPOSITE_MORE = 0x0020;
const COMPOSITE_HAS_XY_SCALE = 0x0040;
const COMPOSITE_HAS_2X2 = 0x0080;

/** Tables a glyph-indexed embedded face keeps; the rest only serve text layout or naming. */
const SUBSET_TABLES = ['head', 'hhea', 'maxp', 'cvt ', 'prep', 'fpgm', 'hmtx', 'loca', 'glyf'] as const;

interface TableSpan {
  offset: number;
  length: number;
}

/** What a PDF font descriptor states about the face, in its own units. */
export interface FaceMetrics {
  unitsPerEm: number;
  bbox: [number, number, number, number];
  ascent: number;
  descent: number;
  capHeight: number;
  xHeight: number;
  italicAngle: number;
  fixedPitch: boolean;
  italic: boolean;
}

export class TrueTypeFace {
  readonly postScriptName: string;
  readonly metrics: FaceMetrics;
  readonly glyphCount: number;
  private readonly view: DataView;
  private readonly tables = new Map<string, TableSpan>();
  private readonly longLoca: boolean;
  private readonly metricCount: number;
  private readonly glyphFor: (codePoint: number) => number;

  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const v = this.view;
    if (bytes.length < 12) throw new Error('Not a TrueType face.');
    const count = v.getUint16(4);
    for (let i = 0; i < count; i += 1) {
      const record = 12 + 16 * i;
      const tag = String.fromCharCode(bytes[record], bytes[record + 1], bytes[record + 2], bytes[record + 3]);
      const span = { offset: v.getUint32(record + 8), length: v.getUint32(record + 12) };
      if (span.offset + span.length > bytes.length) throw new Error(`The face's ${tag} table runs past its end.`);
      this.tables.set(tag, span);
    }
    const head = this.table('head').offset;
    const hhea = this.table('hhea').offset;
    const post = this.tables.get('post');
    const os2 = this.tables.get('OS/2');
    this.longLoca = v.getInt16(head + 50) === 1;
    this.glyphCount = v.getUint16(this.table('maxp').offset + 4);
    this.metricCount = v.getUint16(hhea + 34);
    const os2Version = os2 ? v.getUint16(os2.offset) : 0;
    const italicAngle = post ? v.getInt32(post.offset + 4) / 65536 : 0;
    this.metrics = {
      unitsPerEm: v.getUint16(head + 18),
      bbox: [v.getInt16(head + 36), v.getInt16(head + 38), v.getInt16(head + 40), v.getInt16(head + 42)],
      ascent: v.getInt16(hhea + 4),
      descent: v.getInt16(hhea + 6),
      capHeight: os2 && os2Version >= 2 ? v.getInt16(os2.offset + 88) : v.getInt16(hhea + 4),
      xHeight: os2 && os2Version >= 2 ? v.getInt16(os2.offset + 86) : 0,
      italicAngle,
      fixedPitch: post ? v.getUint32(post.offset + 12) !== 0 : false,
      italic: italicAngle !== 0 || (os2 ? (v.getUint16(os2.offset + 62) & 1) !== 0 : false),
    };
    this.postScriptName = this.readPostScriptName() ?? 'Face';
    this.glyphFor = this.readCharacterMap();
  }

  /** The face's glyph for a character; 0 (the missing-glyph box) when it has none. */
  glyph(codePoint: number): number {
    const id = this.glyphFor(codePoint);
    return id < this.glyphCount ? id : 0;
  }

  /** Horizontal advance of a glyph in the face's units. */
  advance(glyph: number): number {
    const hmtx = this.table('hmtx').offset;
    return this.view.getUint16(hmtx + 4 * Math.min(glyph, this.metricCount - 1));
  }

  private leftBearing(glyph: number): number {
    const hmtx = this.table('hmtx').offset;
    if (glyph < this.metricCount) return this.view.getInt16(hmtx + 4 * glyph + 2);
    return this.view.getInt16(hmtx + 4 * this.metricCount + 2 * (glyph - this.metricCount));
  }

  private table(tag: string): TableSpan {
    const span = this.tables.get(tag);
    if (!span) throw new Error(`The face has no ${tag} table.`);
    return span;
  }

  /** Where a glyph's outline lies within the glyf table. */
  private glyphSpan(glyph: number): TableSpan {
    const loca = this.table('loca').offset;
    const v = this.view;
    const start = this.longLoca ? v.getUint32(loca + 4 * glyph) : 2 * v.getUint16(loca + 2 * glyph);
    const end = this.longLoca ? v.getUint32(loca + 4 * glyph + 4) : 2 * v.getUint16(loca + 2 * glyph + 2);
    return { offset: this.table('glyf').offset + start, length: Math.max(0, end - start) };
  }

  /** The glyphs a composite glyph is built from, with where each index sits in its outline. */
  private components(span: TableSpan): { glyph: number; at: number }[] {
    const v = this.view;
    if (span.length === 0 || v.getInt16(span.offset) >= 0) return [];
    const found: { glyph: number; at: number }[] = [];
    let at = span.offset + 10;
    for (;;) {
      const flags = v.getUint16(at);
      found.push({ glyph: v.getUint16(at + 2), at: at + 2 - span.offset });
      at += 4 + (flags & COMPOSITE_ARGS_ARE_WORDS ? 4 : 2);
      if (flags & COMPOSITE_HAS_SCALE) at += 2;
      else if (flags & COMPOSITE_HAS_XY_SCALE) at += 4;
      else if (flags & COMPOSITE_HAS_2X2) at += 8;
      if (!(flags & COMPOSITE_MORE)) return found;
    }
  }

  /**
   * A face holding only the given glyphs, renumbered in that order (the list starts with
   * 0, and a glyph may repeat), followed by the parts composite glyphs are built from.
   */
  subset(glyphs: readonly number[]): Uint8Array {
    const order = [...glyphs];
    const newIndex = new Map<number, number>();
    order.forEach((glyph, index) => {
      if (!newIndex.has(glyph)) newIndex.set(glyph, index);
    });
    const outlines: Uint8Array[] = [];
    for (let i = 0; i < order.length; i += 1) {
      const span = this.glyphSpan(order[i]);
      const parts = this.components(span);
      let outline = this.bytes.subarray(span.offset, span.offset + span.length);
      if (parts.length > 0) {
        outline = outline.slice();
        const out = new DataView(outline.buffer, outline.byteOffset, outline.byteLength);
        for (const part of parts) {
          let index = newIndex.get(part.glyph);
          if (index === undefined) {
            index = order.length;
            newIndex.set(part.glyph, index);
            order.push(part.glyph);
          }
          out.setUint16(part.at, index);
        }
      }
      outlines.push(outline);
    }

    const padded = (length: number) => (length + 3) & ~3;
    let glyfLength = 0;
    for (const outline of outlines) glyfLength += padded(outline.length);
    const glyf = new Uint8Array(glyfLength);
    const loca = new Uint8Array(4 * (order.length + 1));
    const locaView = new DataView(loca.buffer);
    const hmtx = new Uint8Array(4 * order.length);
    const hmtxView = new DataView(hmtx.buffer);
    let at = 0;
    outlines.forEach((outline, index) => {
      locaView.setUint32(4 * index, at);
      glyf.set(outline, at);
      at += padded(outline.length);
      hmtxView.setUint16(4 * index, this.advance(order[index]));
      hmtxView.setInt16(4 * index + 2, this.leftBearing(order[index]));
    });
    locaView.setUint32(4 * order.length, at);

    const copy = (tag: string) => {
      const span = this.table(tag);
      return this.bytes.slice(span.offset, span.offset + span.length);
    };
    const head = copy('head');
    const headView = new DataView(head.buffer);
    headView.setUint32(8, 0);
    headView.setInt16(50, 1);
    const hhea = copy('hhea');
    new DataView(hhea.buffer).setUint16(34, order.length);
    const maxp = copy('maxp');
    new DataView(maxp.buffer).setUint16(4, order.length);
    const built = new Map<string, Uint8Array>([
      ['head', head],
      ['hhea', hhea],
      ['maxp', maxp],
      ['hmtx', hmtx],
      ['loca', loca],
      ['glyf', glyf],
    ]);
    for (const tag of SUBSET_TABLES) if (!built.has(tag) && this.tables.has(tag)) built.set(tag, copy(tag));
    return assembleFace(built);
  }

  private readPostScriptName(): string | null {
    const name = this.tables.get('name');
    if (!name) return null;
    const v = this.view;
    const count = v.getUint16(name.offset + 2);
    const strings = name.offset + v.getUint16(name.offset + 4);
    let mac: string | null = null;
    for (let i = 0; i < count; i += 1) {
      const record = name.offset + 6 + 12 * i;
      if (v.getUint16(record + 6) !== 6) continue;
      const platform = v.getUint16(record);
      const length = v.getUint16(record + 8);
      const start = strings + v.getUint16(record + 10);
      if (platform === 3 || platform === 0) {
        let text = '';
        for (let at = start; at + 1 < start + length; at += 2) text += String.fromCharCode(v.getUint16(at));
        return cleanFontName(text);
      }
      if (platform === 1 && mac === null) mac = cleanFontName(String.fromCharCode(...this.bytes.subarray(start, start + length)));
    }
    return mac;
  }

  /** A lookup from code point to glyph, from the face's Unicode character map. */
  private readCharacterMap(): (codePoint: number) => number {
    const cmap = this.tables.get('cmap');
    if (!cmap) return () => 0;
    const v = this.view;
    const count = v.getUint16(cmap.offset + 2);
    let best: { format: number; at: number; rank: number } | null = null;
    for (let i = 0; i < count; i += 1) {
      const record = cmap.offset + 4 + 8 * i;
      const platform = v.getUint16(record);
      const encoding = v.getUint16(record + 2);
      const at = cmap.offset + v.getUint32(record + 4);
      const format = v.getUint16(at);
      if (format !== 4 && format !== 12) continue;
      const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
      if (!unicode) continue;
      const rank = format === 12 ? 2 : 1;
      if (!best || rank > best.rank) best = { format, at, rank };
    }
    if (!best) return () => 0;
    return best.format === 12 ? segmentedMap(v, best.at) : segmentMap(v, best.at);
  }
}

function cleanFontName(text: string): string {
  return text.replace(/[^\x21-\x7e]|[()<>[\]{}/%#]/g, '');
}

/** Character map format 4: 16-bit code points in segments. */
function segmentMap(v: DataView, at: number): (codePoint: number) => number {
  const segments = v.getUint16(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const rangeOffsets = deltas + 2 * segments;
  return (codePoint) => {
    if (codePoint > 0xffff) return 0;
    let low = 0;
    let high = segments - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (v.getUint16(ends + 2 * mid) < codePoint) low = mid + 1;
      else high = mid;
    }
    const start = v.getUint16(starts + 2 * low);
    if (codePoint < start || codePoint > v.getUint16(ends + 2 * low)) return 0;
    const delta = v.getUint16(deltas + 2 * low);
    const rangeOffset = v.getUint16(rangeOffsets + 2 * low);
    if (rangeOffset === 0) return (codePoint + delta) & 0xffff;
    const glyph = v.getUint16(rangeOffsets + 2 * low + rangeOffset + 2 * (codePoint - start));
    return glyph === 0 ? 0 : (glyph + delta) & 0xffff;
  };
}

/** Character map format 12: groups of consecutive code points. */
function segmentedMap(v: DataView, at: number): (codePoint: number) => number {
  const groups = v.getUint32(at + 12);
  const first = at + 16;
  return (codePoint) => {
    let low = 0;
    let high = groups - 1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      const group = first + 12 * mid;
      if (codePoint < v.getUint32(group)) high = mid - 1;
      else if (codePoint > v.getUint32(group + 4)) low = mid + 1;
      else return v.getUint32(group + 8) + codePoint - v.getUint32(group);
    }
    return 0;
  };
}

function tableChecksum(bytes: Uint8Array): number {
  let sum = 0;
  const whole = bytes.length & ~3;
  for (let i = 0; i < whole; i += 4) {
    sum = (sum + ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3])) >>> 0;
  }
  if (whole < bytes.length) {
    let last = 0;
    for (let i = whole; i < whole + 4; i += 1) last = (last << 8) | (i < bytes.length ? bytes[i] : 0);
    sum = (sum + last) >>> 0;
  }
  return sum;
}

/** Writes a face file from its tables: the directory sorted by tag, every table on a 4-byte boundary. */
function assembleFace(tables: Map<string, Uint8Array>): Uint8Array {
  const tags = [...tables.keys()].sort();
  const count = tags.length;
  let power = 1;
  let log = 0;
  while (power * 2 <= count) {
    power *= 2;
    log += 1;
  }
  let size = 12 + 16 * count;
  for (const tag of tags) size += (tables.get(tag)!.length + 3) & ~3;
  const out = new Uint8Array(size);
  const v = new DataView(out.buffer);
  v.setUint32(0, 0x00010000);
  v.setUint16(4, count);
  v.setUint16(6, power * 16);
  v.setUint16(8, log);
  v.setUint16(10, count * 16 - power * 16);
  let at = 12 + 16 * count;
  let headAt = -1;
  tags.forEach((tag, index) => {
    const data = tables.get(tag)!;
    const record = 12 + 16 * index;
    for (let i = 0; i < 4; i += 1) out[record + i] = tag.charCodeAt(i);
    v.setUint32(record + 4, tableChecksum(data));
    v.setUint32(record + 8, at);
    v.setUint32(record + 12, data.length);
    out.set(data, at);
    if (tag === 'head') headAt = at;
    at += (data.length + 3) & ~3;
  });
  if (headAt >= 0) v.setUint32(headAt + 8, (0xb1b0afba - tableChecksum(out)) >>> 0);
  return out;
}
