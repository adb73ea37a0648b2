// @vitest-environment node
import { sliceToHand } from './textSlices';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fountainToFdx } from './fdxExport';
import { fountainToFdxInWorker } from './fdxExportInWorker';
import { fdxExportWork, fdxFileOf, type FdxFile } from './fdxExportWorker';
import { channelWorker, failingWorker } from './testing/channelWorker';
import { WorkerDeriver, type HeldTokens, type ShownScript } from '../scriptDeriver';
import { inPlaceWorker } from '../testing/inPlaceWorker';
import { longScript } from '../testing/longScript';

const inChannel = async () => channelWorker(fdxExportWork);
/** The file's text and warning, read back from its bytes. */
const read = ({ bytes, warning }: FdxFile) => ({ xml: new TextDecoder().decode(bytes), warning });

afterEach(() => vi.restoreAllMocks());

/** The text in slices of five units, handed over as the page hands them: cuts fall inside line breaks and between the halves of pairs. */
const slicesOf = (text: string) => ({ slices: Array.from({ length: Math.ceil(text.length / 5) }, (_, i) => sliceToHand(text.slice(5 * i, 5 * i + 5))) });

describe('the Final Draft export in a worker', () => {
  it.each([
    ['a title page, speeches and dual dialogue', 'Title: Night\nAuthor: Ann\n\nINT. HALL - NIGHT #4#\n\nMARA\n(quietly)\nHello.\n\nBEN ^\nHi.\n\n===\n\n> THE END <\n'],
    ['emphasis, notes and letters outside ASCII', 'EXT. КУХНЯ - НОЧЬ\n\n*Маша* ставит **чайник** [[later]] 🎬\n'],
    ['Windows line breaks and letters of one to four bytes across the cuts', 'INT. CAFÉ\r\n\r\nMARA\r\nA🎬B🎬€\r\n'],
    ['no text', ''],
  ])('writes the same file from the slices as the page itself from the text for %s', async (_name, text) => {
    expect(read(await fountainToFdxInWorker(slicesOf(text), inChannel))).toEqual(fountainToFdx(text));
  });

  it('writes the file on the page when the worker cannot start or stops', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const text = 'INT. HALL - NIGHT\n\nMara waits.\n';
    const dying = failingWorker(true);
    expect(read(await fountainToFdxInWorker(slicesOf(text), async () => dying))).toEqual(fountainToFdx(text));
    expect(dying.terminated).toBe(true);
    expect(read(await fountainToFdxInWorker(slicesOf(text), () => Promise.reject(new TypeError('Load failed'))))).toEqual(fountainToFdx(text));
    expect(log).toHaveBeenCalledTimes(2);
  });
});

describe('the Final Draft file made from its lines', () => {
  it.each([
    ['a title page only', 'Title: Night\nAuthor: Ann\n'],
    ['letters of one to four bytes, markup escaped', 'INT. CAFÉ\n\nMARA\nA🎬B€ <&> "x"\n'],
    ['a lone half of a pair in a speech and in action', 'MARA\nA\ud83c here\n\nThen \udfac there.\n'],
    ['no text', ''],
    ['a file many times its first buffer, letters of one to four bytes throughout', `INT. CAF\u00c9\n\n${'MARA\nA\ud83c\udfacB\u20ac na\u00efve <&>\n\n'.repeat(20000)}`],
  ])('has the bytes the platform encodes of the joined document for %s', (_name, text) => {
    const { xml, warning } = fountainToFdx(text);
    const file = fdxFileOf({ slices: [text] });
    expect(file.warning).toBe(warning);
    // Compared whole at once: element by element, a file of some MB took minutes on a busy machine.
    expect(Buffer.from(file.bytes).equals(new TextEncoder().encode(xml))).toBe(true);
  });
});

describe('the Final Draft export from the editor’s own parse', () => {
  it.each([
    ['a title page, speeches and dual dialogue', 'Title: Night\nAuthor: Ann\n\nINT. HALL - NIGHT #4#\n\nMARA\n(quietly)\nHello.\n\nBEN ^\nHi.\n\n> THE END <\n'],
    ['a script parsed in pieces', longScript(400)],
  ])('writes the same file as from the text for %s', async (_name, text) => {
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0);
    const { tokens } = await new Promise<ShownScript>((resolve) => deriver.derive(text, resolve));
    const parsed = await (tokens as HeldTokens).parseOf!(text);
    deriver.dispose();
    expect(parsed).not.toBeNull();
    expect(read(await fountainToFdxInWorker(parsed!, inChannel))).toEqual(fountainToFdx(text));
  });
});
