// One kind per line of the editor's text, kept in chunks so that an edit copies only the chunks it
// touches and the list of chunks, never every kind: Enter in a script of 800,000 lines costs the
// size of the edit. Each chunk also counts its scene starts, so a scene's number is found without
// walking every line above it.

import { startsScene } from '../screenplay/sceneLines';
import type { LineKind } from '../screenplay/lineTypes';
import { lastAtOrBefore } from '../screenplay/lastAtOrBefore';

/** Chunks are split above this size; an edit's run is cut into chunks of half of it. */
const CHUNK_LIMIT = 1024;
const CHUNK_SIZE = CHUNK_LIMIT / 2;

interface Chunk {
  readonly kinds: readonly LineKind[];
  readonly sceneStarts: number;
}

function chunkOf(kinds: readonly LineKind[]): Chunk {
  let sceneStarts = 0;
  for (const kind of kinds) if (startsScene(kind)) sceneStarts++;
  return { kinds, sceneStarts };
}

function chunksOf(kinds: readonly LineKind[]): Chunk[] {
  const chunks: Chunk[] = [];
  for (let at = 0; at < kinds.length; at += CHUNK_SIZE) chunks.push(chunkOf(kinds.slice(at, at + CHUNK_SIZE)));
  return chunks;
}

export class LineKindList {
  /** The first line of each chunk, worked out when first needed. */
  private starts: number[] | null = null;

  private constructor(
    private readonly chunks: readonly Chunk[],
    readonly length: number,
  ) {}

  static readonly empty = new LineKindList([], 0);

  static of(kinds: readonly LineKind[]): LineKindList {
    return new LineKindList(chunksOf(kinds), kinds.length);
  }

  /** `length` lines of one kind: every full chunk shares one array, which nothing ever changes. */
  static filled(kind: LineKind, length: number): LineKindList {
    const full = chunkOf(new Array<LineKind>(CHUNK_SIZE).fill(kind));
    const chunks = new Array<Chunk>(Math.floor(length / CHUNK_SIZE)).fill(full);
    if (length % CHUNK_SIZE > 0) chunks.push(chunkOf(full.kinds.slice(0, length % CHUNK_SIZE)));
    return new LineKindList(chunks, length);
  }

  /** The chunk holding line `index` and the index of its first line. */
  private find(index: number): { chunk: number; start: number } {
    if (!this.starts) {
      this.starts = new Array<number>(this.chunks.length);
      let start = 0;
      this.chunks.forEach((chunk, at) => {
        this.starts![at] = start;
        start += chunk.kinds.length;
      });
    }
    const { starts } = this;
    if (index >= this.length) return { chunk: this.chunks.length, start: this.length };
    const low = lastAtOrBefore(starts, index);
    return { chunk: low, start: starts[low] };
  }

  /** The last line before `index` of this kind, or -1. */
  lastBefore(index: number, kind: LineKind): number {
    return this.lastBeforeAny(index, [kind]);
  }

  /** The last line before `index` of any of these kinds, or -1. */
  lastBeforeAny(index: number, kinds: readonly LineKind[]): number {
    index = Math.min(index, this.length);
    if (index <= 0) return -1;
    let { chunk, start } = this.find(index - 1);
    let at = index - 1 - start;
    for (; chunk >= 0; chunk--) {
      const chunkKinds = this.chunks[chunk].kinds;
      if (at < 0) at = chunkKinds.length - 1;
      for (; at >= 0; at--) if (kinds.includes(chunkKinds[at])) return start + at;
      if (chunk > 0) start -= this.chunks[chunk - 1].kinds.length;
    }
    return -1;
  }

  /** The kind of line `index` (0-based), or undefined past the end. */
  at(index: number): LineKind | undefined {
    if (index < 0 || index >= this.length) return undefined;
    const { chunk, start } = this.find(index);
    return this.chunks[chunk].kinds[index - start];
  }

  /** A list with lines `from` up to `to` (exclusive) replaced by `run`. */
  replace(from: number, to: number, run: readonly LineKind[]): LineKindList {
    const first = this.find(from);
    const last = to > from ? this.find(to - 1) : first;
    const lastChunk = Math.min(last.chunk, this.chunks.length - 1);
    const head = first.chunk < this.chunks.length ? this.chunks[first.chunk].kinds.slice(0, from - first.start) : [];
    const tail = lastChunk >= first.chunk && lastChunk >= 0 ? this.chunks[lastChunk].kinds.slice(to - last.start) : [];
    const middle = head.concat(run, tail);
    const replaced = middle.length <= CHUNK_LIMIT ? (middle.length > 0 ? [chunkOf(middle)] : []) : chunksOf(middle);
    const chunks = this.chunks.slice(0, first.chunk).concat(replaced, this.chunks.slice(Math.max(lastChunk, first.chunk - 1) + 1));
    return new LineKindList(chunks, this.length - (to - from) + run.length);
  }

  /**
   * A list with lines `from` up to `to` (exclusive) replaced by the lines of `other`, sharing its
   * chunks: a paste of a hundred thousand lines costs the chunks, not the lines.
   */
  replaceWith(from: number, to: number, other: LineKindList): LineKindList {
    if (other.length <= CHUNK_LIMIT) return this.replace(from, to, other.toArray());
    const before = this.replace(from, this.length, []);
    const after = this.replace(0, to, []);
    return new LineKindList(before.chunks.concat(other.chunks, after.chunks), before.length + other.length + after.length);
  }

  /** How many lines before `index` start a scene. */
  sceneStartsBefore(index: number): number {
    let count = 0;
    let start = 0;
    for (const chunk of this.chunks) {
      const size = chunk.kinds.length;
      if (index >= start + size) {
        count += chunk.sceneStarts;
      } else {
        for (let at = 0; at < index - start; at++) if (startsScene(chunk.kinds[at])) count++;
        break;
      }
      start += size;
    }
    return count;
  }

  /** Whether a line before `index` starts a scene: stops at the first chunk that has one. */
  hasSceneStartBefore(index: number): boolean {
    let start = 0;
    for (const chunk of this.chunks) {
      if (start >= index) return false;
      const size = chunk.kinds.length;
      if (index >= start + size) {
        if (chunk.sceneStarts > 0) return true;
      } else {
        for (let at = 0; at < index - start; at++) if (startsScene(chunk.kinds[at])) return true;
        return false;
      }
      start += size;
    }
    return false;
  }

  /** The kinds of lines `from` up to `to` (exclusive), in order. */
  *kinds(from = 0, to = this.length): Generator<LineKind> {
    let start = 0;
    for (const chunk of this.chunks) {
      const size = chunk.kinds.length;
      if (start + size > from) {
        for (let at = Math.max(0, from - start); at < size && start + at < to; at++) yield chunk.kinds[at];
      }
      start += size;
      if (start >= to) return;
    }
  }

  /** Calls `visit` with each chunk's kinds, in order, and the index of its first line. */
  forEachChunk(visit: (kinds: readonly LineKind[], start: number) => void): void {
    let start = 0;
    for (const chunk of this.chunks) {
      visit(chunk.kinds, start);
      start += chunk.kinds.length;
    }
  }

  toArray(): LineKind[] {
    return [...this.kinds()];
  }
}
