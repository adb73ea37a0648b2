import { Text } from '@codemirror/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative } from '../shell/testing/fakeNative';
import { contentString, rememberParts, rememberString, type TextContent } from '../screenplay/textSource';
import { joinSlices } from '../screenplay/convert/textSlices';
import { desktopFileCommands } from './fileCommands';
import {
  LONG_TEXT_UNITS,
  PIECE_BUDGET_MS,
  STRING_CHUNK_UNITS,
  isExportBytes,
  slicesInSteps,
  textArgument,
  uploadExport,
  uploadText,
  type ExportContent,
  type UploadChannel,
  type UploadPurpose,
} from './textUpload';

/** A native side that keeps every upload's pieces, as the real one does. */
function recordingChannel() {
  const uploads = new Map<number, { purpose: UploadPurpose; pieces: Uint8Array[] }>();
  let next = 1;
  const channel: UploadChannel = {
    begin: async (purpose) => {
      uploads.set(next, { purpose, pieces: [] });
      return next++;
    },
    append: async (id, bytes) => {
      const upload = uploads.get(id);
      if (!upload) throw new Error(`no upload ${id}`);
      upload.pieces.push(bytes.slice());
    },
  };
  const joined = (id: number): string => {
    const pieces = uploads.get(id)?.pieces ?? [];
    const bytes = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  };
  return { channel, uploads, joined };
}

function editorText(text: string): Text {
  return Text.of(text.split('\n'));
}

function givenText(text: string): Text {
  const doc = Text.of(text.split(/\r\n|\r|\n/));
  rememberString(doc, text);
  return doc;
}

/** A text read from a file in parts, as a long import is. */
function givenParts(parts: string[]): Text {
  const doc = Text.of(parts.join('').split(/\r\n|\r|\n/));
  rememberParts(doc, parts);
  return doc;
}

const EMOJI = '\u{1F3AC}';
const cases: Array<[string, () => TextContent]> = [
  ['an editor text', () => editorText('INT. HOUSE - DAY\n\nShe waits.\n'.repeat(40))],
  ['a character in two units at every cut', () => editorText(`a${EMOJI.repeat(300)}\n${EMOJI}b`)],
  ['two-unit characters only', () => editorText(EMOJI.repeat(257))],
  ['accents and dashes across lines', () => editorText('caf\u00e9 \u2014 na\u00efve\n'.repeat(90))],
  ['a text read with CRLF kept', () => givenText('FADE IN:\r\n\r\nINT. BANK\r\n'.repeat(50))],
  ['a lone CR kept', () => givenText('A\rB\r\nC\n'.repeat(70))],
  ['a text read in parts with CRLF kept, one cut in two', () => givenParts(['FADE IN:\r', `\n\r\n${'INT. BANK\r\n'.repeat(30)}`, `caf\u00e9${EMOJI}\r`])],
  ['a string', () => `${EMOJI}x`.repeat(200)],
  ['empty', () => editorText('')],
];

describe('uploadText', () => {
  it.each(cases)('%s arrives exactly as the editor reads it, at every piece size', async (_, make) => {
    const content = make();
    for (const size of [4, 5, 7, 64, 1000, 1 << 20]) {
      const { channel, uploads, joined } = recordingChannel();
      const id = await uploadText(content, 'save', channel, size);
      expect(joined(id)).toBe(contentString(content));
      for (const piece of uploads.get(id)?.pieces ?? []) {
        // Every piece is whole UTF-8 by itself: no character was cut in two.
        expect(() => new TextDecoder('utf-8', { fatal: true }).decode(piece)).not.toThrow();
        expect(piece.length).toBeGreaterThan(0);
        expect(piece.length).toBeLessThanOrEqual(size);
      }
    }
  });

  it.each([
    ['a long string', (text: string) => text],
    ['a long text read with CRLF kept', (text: string) => givenText(text)],
  ])('%s with a two-unit character across a cut in its reading arrives whole', async (_, make) => {
    const text = `${'x'.repeat(64 * 1024 - 1)}${EMOJI}\r\ny`;
    const { channel, joined } = recordingChannel();
    expect(joined(await uploadText(make(text), 'save', channel))).toBe(text);
  });

  it.each([
    ['an editor text', (text: string) => editorText(text)],
    ['a string', (text: string) => text],
  ])('%s with lone halves of pairs arrives as the platform encodes it, at every piece size', async (_, make) => {
    const text = `\uD83C${EMOJI}\uDFAC\n\u00e9\uD800x\n${EMOJI}\uDC00\n\uDBFF`;
    for (const size of [4, 5, 6, 7, 1 << 20]) {
      const { channel, uploads } = recordingChannel();
      const pieces = uploads.get(await uploadText(make(text), 'save', channel, size))?.pieces ?? [];
      expect(Buffer.concat(pieces)).toEqual(Buffer.from(new TextEncoder().encode(text)));
    }
  });

  it('ends a piece when its time is up, and the pieces still join into the text', async () => {
    const { channel, uploads, joined } = recordingChannel();
    let clock = 0;
    // Each reading of the clock finds a piece's whole time gone: a piece holds one block read.
    const text = 'INT. HOUSE\nShe waits.\n'.repeat(Math.ceil((2.5 * STRING_CHUNK_UNITS) / 22));
    const id = await uploadText(editorText(text), 'save', channel, 1 << 20, () => (clock += PIECE_BUDGET_MS));
    expect(uploads.get(id)?.pieces.map((piece) => piece.length)).toEqual([STRING_CHUNK_UNITS, STRING_CHUNK_UNITS, text.length - 2 * STRING_CHUNK_UNITS]);
    expect(joined(id)).toBe(text);
  });

  it('reads an editor text of many lines a block at a time, not a line at a time', async () => {
    const doc = editorText('INT. HOUSE - DAY\n\nShe waits.\n'.repeat(20_000));
    const { channel } = recordingChannel();
    const encodeInto = vi.spyOn(TextEncoder.prototype, 'encodeInto');
    try {
      await uploadText(doc, 'save', channel);
      // 60,001 lines, 640,000 units: ten blocks, where a line at a time took 120,001 calls.
      expect(encodeInto.mock.calls.length).toBeLessThanOrEqual(Math.ceil(doc.length / STRING_CHUNK_UNITS) + 2);
    } finally {
      encodeInto.mockRestore();
    }
  });

  it('sends each piece after the last one was taken', async () => {
    const order: string[] = [];
    let pending = 0;
    const channel: UploadChannel = {
      begin: async () => 7,
      append: async (_, bytes) => {
        expect(pending).toBe(0);
        pending += 1;
        order.push(new TextDecoder().decode(bytes));
        await Promise.resolve();
        pending -= 1;
      },
    };
    await uploadText(editorText('abcdefghi'), 'recovery', channel, 4);
    expect(order).toEqual(['abcd', 'efgh', 'i']);
  });
});

describe('textArgument', () => {
  it('keeps a short text as its string and uploads a long one', async () => {
    const { channel, uploads, joined } = recordingChannel();
    expect(await textArgument(editorText('short'), 'save', channel)).toEqual({ contents: 'short' });
    expect(uploads.size).toBe(0);
    const long = editorText(`${'x'.repeat(LONG_TEXT_UNITS)}\n${EMOJI}`);
    const argument = await textArgument(long, 'recovery', channel);
    expect(argument).toEqual({ uploadId: 1 });
    expect(uploads.get(1)?.purpose).toBe('recovery');
    expect(joined(1)).toBe(contentString(long));
  });
});

describe('desktop saves of a long text', () => {
  let native: FakeNative | null = null;
  afterEach(() => {
    native?.restore();
    native = null;
  });

  it('send the pieces raw and name the upload instead of the text', async () => {
    native = installFakeNative();
    // A request takes its body's bytes as it is made: the page reads the next piece into the same buffer.
    const fakeFetch = vi.mocked(fetch);
    const sent: Uint8Array[] = [];
    vi.stubGlobal('fetch', (url: RequestInfo | URL, init?: RequestInit) => {
      if (String(url).endsWith('/text_upload_append')) {
        expect((init?.headers as Record<string, string>)['x-upload-id']).toBe('41');
        sent.push((init?.body as Uint8Array).slice());
      }
      return fakeFetch(url, init);
    });
    native.respond('text_upload_begin', () => 41);
    native.respond('save_file', () => ({ kind: 'saved', path: '/s/A.fountain', name: 'A.fountain', modifiedMs: 3 }));
    const text = editorText(`${'INT. HOUSE\n'.repeat(LONG_TEXT_UNITS / 8)}\u00e9`);
    await desktopFileCommands.save('/s/A.fountain', text, { expectedModifiedMs: 5, overwriteChanged: false });

    expect(native.callsTo('text_upload_begin')).toEqual([{ command: 'text_upload_begin', args: { purpose: 'save' } }]);
    expect(native.callsTo('save_file')).toEqual([
      { command: 'save_file', args: { path: '/s/A.fountain', uploadId: 41, expectedModifiedMs: 5, overwriteChanged: false } },
    ]);
    expect(sent.length).toBeGreaterThan(0);
    expect(new TextDecoder().decode(Buffer.concat(sent))).toBe(contentString(text));
  });
});

describe('uploadExport', () => {
  const joinedBytes = (pieces: Uint8Array[]): Uint8Array => {
    const bytes = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  };
  const pdfBytes = Uint8Array.from({ length: 10_007 }, (_, i) => (i * 31) % 256);

  it.each<[string, ExportContent, number]>([
    ['a PDF cut where the pieces fall', pdfBytes, 1024],
    ['a PDF in one piece', pdfBytes, 1 << 20],
    ['a Final Draft text, characters of every width across the cuts', `<Text>caf\u00e9 \u2014 ${EMOJI}</Text>\n`.repeat(400), 1000],
    // The platform's encoder writes a lone half of a pair as U+FFFD; so must the pieces.
    ['a text with lone halves of pairs', `a\ud800b${EMOJI}\udc00`.repeat(300), 64],
    // The Fountain copy: the editor's own text, read as a save reads it.
    ...cases.map(([name, content]): [string, ExportContent, number] => [`a Fountain copy, ${name}`, content(), 100]),
  ])('%s: the pieces join to the bytes the export made, and the count says so', async (_name, content, pieceBytes) => {
    const { channel, uploads } = recordingChannel();
    // Copied so both sides are arrays of one realm (the test's encoder answers in another).
    const made = Uint8Array.from(isExportBytes(content) ? content : new TextEncoder().encode(contentString(content)));
    const uploaded = await uploadExport(content, channel, pieceBytes);
    const upload = uploads.get(uploaded.uploadId);
    expect(upload?.purpose).toBe('export');
    expect(upload?.pieces.every((piece) => piece.length <= pieceBytes)).toBe(true);
    expect(joinedBytes(upload?.pieces ?? [])).toEqual(made);
    expect(uploaded.bytes).toBe(made.length);
  });

  it('fails with the refusal of a piece, sending nothing after it', async () => {
    const { channel, uploads } = recordingChannel();
    let appended = 0;
    const failing: UploadChannel = {
      begin: channel.begin,
      append: async (id, bytes) => {
        if (++appended === 2) throw new Error('This export is too large to write.');
        await channel.append(id, bytes);
      },
    };
    await expect(uploadExport(pdfBytes, failing, 1024)).rejects.toThrow('This export is too large to write.');
    expect(appended).toBe(2);
    expect([...uploads.values()][0].pieces).toHaveLength(1);
  });
});

describe('slicesInSteps', () => {
  it.each(cases)('%s: slices joined read as the whole string, never read whole', async (_name, content) => {
    const text = content();
    const expected = contentString(text);
    const wholeReads = vi.spyOn(Text.prototype, 'toString');
    // Seven units a slice: cuts fall inside lines, line breaks and pairs.
    const slices = await slicesInSteps(text, 7);
    expect(joinSlices(slices)).toBe(expected);
    if (text.length > 7 && typeof text !== 'string') {
      expect(wholeReads).not.toHaveBeenCalled();
      // Well-formed slices go as their bytes, none cut between the halves of a pair.
      expect(slices.every((slice) => ArrayBuffer.isView(slice) && slice.length <= 4 * 8)).toBe(true);
    }
    wholeReads.mockRestore();
  });
});
