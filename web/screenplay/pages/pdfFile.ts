// The bytes of a PDF file: numbered objects written in any order, then the cross-reference
// table that finds them. Callers give dictionaries as PDF text.

/** Text as PDF bytes, one byte a character (callers give only characters below 256). */
export function latin1Bytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const numbers = new Map<number, string>();

/** A number as a PDF operand: at most three decimals, never an exponent. */
export function pdfNumber(value: number): string {
  let text = numbers.get(value);
  if (text === undefined) {
    const fixed = value.toFixed(3);
    text = fixed.includes('.') ? fixed.replace(/\.?0+$/, '') : fixed;
    // Pages repeat the same few places; the cache stays small for any script.
    if (numbers.size < 4096) numbers.set(value, text);
  }
  return text;
}

/** Bytes written one after another into one growing buffer, as a page's drawing operators are. */
export class ByteSink {
  private buffer = new Uint8Array(16384);
  length = 0;

  /** Text of characters below 256, one byte each. */
  text(text: string): void {
    this.reserve(text.length);
    const { buffer } = this;
    let at = this.length;
    for (let i = 0; i < text.length; i += 1) buffer[at++] = text.charCodeAt(i);
    this.length = at;
  }

  byte(value: number): void {
    this.reserve(1);
    this.buffer[this.length++] = value;
  }

  /** The bytes written so far, as a copy of their own. */
  bytes(): Uint8Array {
    return this.buffer.slice(0, this.length);
  }

  reset(): void {
    this.length = 0;
  }

  private reserve(count: number): void {
    if (this.length + count <= this.buffer.length) return;
    let size = this.buffer.length * 2;
    while (size < this.length + count) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }
}

/** A text string: plain ASCII as it is, anything else as UTF-16 with its byte-order mark. */
export function pdfTextString(text: string): string {
  if (/^[\x20-\x7e]*$/.test(text)) return `(${text.replace(/[\\()]/g, '\\$&')})`;
  let hex = '<FEFF';
  for (let i = 0; i < text.length; i += 1) hex += text.charCodeAt(i).toString(16).padStart(4, '0');
  return `${hex}>`;
}

export function pdfDate(date: Date): string {
  const two = (value: number) => String(value).padStart(2, '0');
  const stamp =
    String(date.getUTCFullYear()).padStart(4, '0') +
    two(date.getUTCMonth() + 1) +
    two(date.getUTCDate()) +
    two(date.getUTCHours()) +
    two(date.getUTCMinutes()) +
    two(date.getUTCSeconds());
  return `(D:${stamp}Z)`;
}

export function ref(number: number): string {
  return `${number} 0 R`;
}

export class PdfFile {
  private readonly chunks: Uint8Array[] = [];
  private readonly offsets: number[] = [];
  private size = 0;
  private count = 0;

  constructor() {
    // The comment's high bytes tell transfer tools that the file is binary.
    this.push(latin1Bytes('%PDF-1.7\n%\u00e2\u00e3\u00cf\u00d3\n'));
  }

  /** Reserves the next object number. */
  allocate(): number {
    this.count += 1;
    return this.count;
  }

  writeObject(number: number, body: string): void {
    this.offsets[number] = this.size;
    this.push(latin1Bytes(`${number} 0 obj\n${body}\nendobj\n`));
  }

  /** A stream; `entries` are extra dictionary entries, the length is added here. */
  writeStream(number: number, entries: string, data: Uint8Array): void {
    this.offsets[number] = this.size;
    this.push(latin1Bytes(`${number} 0 obj\n<< ${entries} /Length ${data.length} >>\nstream\n`));
    this.push(data);
    this.push(latin1Bytes('\nendstream\nendobj\n'));
  }

  /** The whole file, with its cross-reference table and trailer. */
  finish(root: number, info: number): Uint8Array {
    const start = this.size;
    let table = `xref\n0 ${this.count + 1}\n0000000000 65535 f \n`;
    for (let number = 1; number <= this.count; number += 1) {
      const offset = this.offsets[number];
      if (offset === undefined) throw new Error(`PDF object ${number} was never written.`);
      table += `${String(offset).padStart(10, '0')} 00000 n \n`;
    }
    table += `trailer\n<< /Size ${this.count + 1} /Root ${ref(root)} /Info ${ref(info)} >>\nstartxref\n${start}\n%%EOF\n`;
    this.push(latin1Bytes(table));
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }

  private push(bytes: Uint8Array): void {
    this.chunks.push(bytes);
    this.size += bytes.length;
  }
}
