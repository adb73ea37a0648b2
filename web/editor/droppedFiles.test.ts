import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { cursorNoticeField } from './cursorNotice';
import { DROP_LIMIT_BYTES } from './droppedFiles';
import { largePasteExtension } from './largePaste';

const SCRIPT = 'INT. HOUSE - DAY\n\nMara waits.\n';
const AT = 'INT. HOUSE - DAY\n\n'.length;

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

/** Drops `files` onto an editor holding the script, where its action line starts. */
async function dropOnto(files: File[], data: Record<string, string> = {}): Promise<EditorView> {
  const view = new EditorView({ state: EditorState.create({ doc: SCRIPT, extensions: largePasteExtension }), parent: document.body });
  views.push(view);
  view.posAtCoords = () => AT;
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.assign(event, { clientX: 0, clientY: 0 });
  Object.defineProperty(event, 'dataTransfer', { value: { files, types: Object.keys(data), getData: (type: string) => data[type] ?? '' } });
  view.contentDOM.dispatchEvent(event);
  expect(event.defaultPrevented).toBe(true);
  for (let task = 0; task < 30; task++) await new Promise((resolve) => setTimeout(resolve, 0));
  return view;
}

const text = (name: string, body: string) => new File([body], name, { type: 'text/plain' });
const bytes = (name: string, ...values: number[]) => new File([new Uint8Array(values)], name);
const PDF = bytes('draft.pdf', ...new TextEncoder().encode('%PDF-1.7\n%'), 0xe2, 0xe3, 0xcf, 0xd3, 0x0a);
const FDX = text('draft.fdx', '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Action"><Text>Mara waits.</Text></Paragraph></Content></FinalDraft>');
// "CAFÉ" written in a single-byte code page: the É is not UTF-8.
const LATIN1 = bytes('cafe.fountain', 0x43, 0x41, 0x46, 0xc9, 0x0a);
const BINARY = bytes('photo.jpg', 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01);
const NOT_TEXT = (name: string) => `${name} isn't plain text, so it was not dropped. Scripts from Final Draft, Word or PDF come in through Import.`;

describe('files dropped onto the editor', () => {
  it.each<[string, File[], string, string | null]>([
    // [what, the files, what the script reads after, what is said where it was dropped]
    ['a Fountain file: its text', [text('scene.fountain', 'EXT. ROOF - NIGHT\n')], 'EXT. ROOF - NIGHT\n', null],
    ['a replacement character written in the file: kept', [text('odd.txt', 'A \uFFFD sign.')], 'A \uFFFD sign.', null],
    ['a PDF: refused, not its bytes', [PDF], '', NOT_TEXT('draft.pdf')],
    ['a Final Draft file: refused, not its markup', [FDX], '', NOT_TEXT('draft.fdx')],
    ['text that is not UTF-8: refused, not a letter lost', [LATIN1], '', NOT_TEXT('cafe.fountain')],
    ['a binary file: said, not silent', [BINARY], '', NOT_TEXT('photo.jpg')],
    ['a text file and a binary one: the text, and the other said', [text('a.txt', 'One.'), BINARY], 'One.', NOT_TEXT('photo.jpg')],
  ])('%s', async (_, files, dropped, said) => {
    const view = await dropOnto(files);
    expect(view.state.doc.toString()).toBe(SCRIPT.slice(0, AT) + dropped + SCRIPT.slice(AT));
    expect(view.state.field(cursorNoticeField)).toEqual(said === null ? null : { at: AT, message: said });
  });

  it('refuses files larger together than a script may be before reading any', async () => {
    const reads = [vi.spyOn(FileReader.prototype, 'readAsText'), vi.spyOn(FileReader.prototype, 'readAsArrayBuffer')];
    const half = (name: string, extra: number) => new File([new Uint8Array(DROP_LIMIT_BYTES / 2 + extra)], name);
    const view = await dropOnto([text('small.txt', 'Hi.'), half('part.txt', 1), half('big.bin', 2)]);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    expect(view.state.field(cursorNoticeField)?.message).toBe('big.bin is too large to be a script (over 16 MB), so it was not dropped.');
    for (const read of reads) expect(read).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });
});

describe('files dropped as their addresses only', () => {
  const OPEN = 'Open a script with Open…, or bring one in from another program with Import.';
  it.each<[string, Record<string, string>, string]>([
    ['one file', { 'text/uri-list': 'file:///home/mara/Drafts/Pilot%20two.fountain\r\n' }, 'Pilot two.fountain was not dropped.'],
    ['two files', { 'text/uri-list': '# from the file manager\r\nfile:///tmp/a.pdf\r\nfile:///tmp/b.txt\r\n' }, 'The files were not dropped.'],
    // The engine hides a local file's address from the page, and would put it in itself.
    ['a file whose address the engine hides', { 'text/uri-list': '', 'text/html': '' }, 'Nothing was dropped.'],
  ])('%s: no address is put in, and it is said', async (_, data, said) => {
    const view = await dropOnto([], data);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    expect(view.state.field(cursorNoticeField)).toEqual({ at: AT, message: `${said} ${OPEN}` });
  });
});
