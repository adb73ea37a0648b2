import { contentString } from '../../screenplay/textSource';
import '../../editor/testing/domShims';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EditorHandle } from '../../editor/editorHandle';
import { memoryStore } from '../../editor/testing/memoryStore';
import { usePreviewModel } from '../../screenplay/usePreviewModel';
import { WriterContext } from '../../shell/writerContext';
import type { ExportPdfOptions, FilesMenu, ReadOnlyState, WriterMode } from '../types';
import { recordScrolling, type ScrollRecord } from '../testing/scrollRecorder';
import { WriterPane } from './WriterPane';
import { useRailRoom } from './SideRail';
import type { Rail } from './paneState';
// Parts the page loads on first use, loaded with the test so their first opening does not wait on the transform.
import '../help/HelpDialog';
import '../sprint/SprintTimer';

// The pane with its sheets at hand: their loading on first use is lazySheets.test.tsx's.
vi.mock('./lazySheets', async () => ({
  LazyReadView: (await import('../../screenplay/pages/ReadView')).ReadView,
  LazyCastPanel: (await import('../cast/CastPanel')).CastPanel,
  LazyLocationsPanel: (await import('../locations/LocationsPanel')).LocationsPanel,
}));

const SCRIPT = [
  'Title: Night',
  '',
  'INT. KITCHEN - NIGHT',
  '',
  'Mara waits.',
  '',
  'MARA',
  'Where were you?',
  '',
  'EXT. STREET - DAY',
  '',
  'John walks.',
  '',
  'JOHN',
  'Out.',
].join('\n');

/** Offset of the start of a 1-based line. */
function lineStart(text: string, line: number): number {
  return text.split('\n').slice(0, line - 1).join('\n').length + (line > 1 ? 1 : 0);
}

function castScript(count: number): string {
  const speeches = Array.from({ length: count }, (_, index) => `PERSON ${index + 1}\nLine ${index + 1}.`);
  return `INT. HALL - DAY\n\nThey gather.\n\n${speeches.join('\n\n')}\n`;
}

interface HostProps {
  initialText?: string;
  readOnly?: ReadOnlyState;
  onExportPdf?: (options?: ExportPdfOptions) => void;
  files?: FilesMenu;
}

const probe: { handle: EditorHandle | null; body: HTMLDivElement | null; setText: (text: string) => void; mode: WriterMode } = {
  handle: null,
  body: null,
  setText: () => undefined,
  mode: 'write',
};

function Host({ initialText = SCRIPT, readOnly, onExportPdf, files }: HostProps) {
  const [mode, setMode] = useState<WriterMode>('write');
  const [text, setText] = useState(initialText);
  const [cursor, setCursor] = useState(0);
  const editorHandleRef = useRef<EditorHandle | null>(null);
  const previewBodyRef = useRef<HTMLDivElement | null>(null);
  const [store] = useState(() => memoryStore());
  const preview = usePreviewModel({ documentValue: text, cursorPosition: cursor, immediate: true });
  probe.handle = editorHandleRef.current;
  probe.body = previewBodyRef.current;
  probe.setText = setText;
  probe.mode = mode;
  return (
    <WriterContext.Provider value={{ preferences: store }}>
      <WriterPane
        view={{ mode, onModeChange: setMode }}
        document={{
          onDocumentChange: (next, at) => {
            setText(contentString(next));
            if (at !== undefined) setCursor(at);
          },
          readOnly,
        }}
        script={preview}
        refs={{ editorHandleRef, previewBodyRef }}
        notes={{
          characterProfiles: { profiles: [], onSave: vi.fn() },
          locationDetails: { details: [], onSave: vi.fn(), canEditProductionNotes: true, signUpHref: 'https://x.invalid/' },
        }}
        transfers={{ onExportPdf }}
        menus={{ files }}
      />
    </WriterContext.Provider>
  );
}

let wide = true;
let scrollCalls: ScrollRecord['scrolls'] = [];
let centred: Element[] = [];
let frames: FrameRequestCallback[] = [];

/** Runs the frames asked for, and those they ask for in turn (a few rounds, as a scroll checked again over the next frames). */
function runFrames(rounds = 5) {
  act(() => {
    for (let round = 0; round < rounds && frames.length > 0; round++) {
      const due = frames;
      frames = [];
      for (const callback of due) callback(performance.now());
    }
  });
}

beforeEach(() => {
  wide = true;
  ({ scrolls: scrollCalls, intoView: centred } = recordScrolling());
  vi.stubGlobal(
    'matchMedia',
    vi.fn((query: string) => ({
      matches: query === '(min-width: 1024px)' && wide,
      media: query,
      addEventListener: vi.fn(),
      removeEventListener: vi.fn(),
    })),
  );
  // Frames come after the task that asked for them, as the engine's do: `runFrames` runs them.
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const editorElement = () => document.querySelector('.writer-pane__editor-layer .cm-editor');
const editorHasFocus = () => Boolean(editorElement()?.contains(document.activeElement));
const tab = (name: string) => screen.getByRole('button', { name, pressed: undefined });
const layer = (name: string) => document.querySelector(`.writer-pane__${name}-layer`) as HTMLElement;

function choose(name: string) {
  fireEvent.click(within(document.querySelector('.writer-pane__tabs') as HTMLElement).getByRole('button', { name }));
}

describe('WriterPane', () => {
  it('opens the scene list at start on a wide window only', () => {
    render(<Host />);
    expect(screen.getByRole('navigation', { name: 'Scenes' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Toggle scene list' }).getAttribute('aria-pressed')).toBe('true');
    cleanup();
    wide = false;
    render(<Host />);
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('keeps one editor across mode switches and makes hidden layers unreachable', () => {
    render(<Host />);
    const editor = editorElement();
    const handle = probe.handle;
    expect(editor).not.toBeNull();
    expect(layer('editor').hasAttribute('inert')).toBe(false);
    for (const mode of ['Read', 'Cast', 'Locations', 'Write', 'Read', 'Write']) {
      choose(mode);
      expect(editorElement()).toBe(editor);
    }
    expect(probe.handle).toBe(handle);
    choose('Read');
    expect(layer('editor').hasAttribute('inert')).toBe(true);
    expect(layer('editor').getAttribute('aria-hidden')).toBe('true');
    expect(layer('read').hasAttribute('inert')).toBe(false);
    expect(layer('cast').hasAttribute('inert')).toBe(true);
    expect(tab('Read').getAttribute('aria-pressed')).toBe('true');
  });

  it('choosing a scene while reading puts its heading at the top at once and then moves the cursor without focusing the editor', async () => {
    render(<Host />);
    choose('Read');
    scrollCalls.length = 0;
    // The heading's line (0-based) sits 300 px below the read view's top edge.
    const body = probe.body!;
    const heading = body.querySelector('.writer-read__run[data-line="9"]')!;
    expect(heading.textContent).toContain('EXT. STREET - DAY');
    const at = (top: number) => () => ({ top }) as DOMRect;
    body.getBoundingClientRect = at(100);
    heading.getBoundingClientRect = at(400);
    fireEvent.click(screen.getByRole('button', { name: '2 EXT. STREET - DAY' }));
    // In place before any frame has run.
    expect(scrollCalls[0]).toEqual({ element: body, options: { top: 284, behavior: 'auto' } });
    // The hidden editor follows after the read view's frame, so it adds nothing to it.
    runFrames();
    await waitFor(() => expect(probe.handle?.getCursor()).toBe(lineStart(SCRIPT, 10)));
    expect(editorHasFocus()).toBe(false);
    expect(probe.mode).toBe('preview');
  });

  it('choosing a scene while writing jumps the editor to its heading with the focus', () => {
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: '2 EXT. STREET - DAY' }));
    expect(probe.handle?.getCursor()).toBe(lineStart(SCRIPT, 10));
    expect(editorHasFocus()).toBe(true);
    // Choosing it again moves the cursor back there, though the anchor's key is the same.
    act(() => probe.handle?.setCursor(0));
    fireEvent.click(screen.getByRole('button', { name: '2 EXT. STREET - DAY' }));
    expect(probe.handle?.getCursor()).toBe(lineStart(SCRIPT, 10));
  });

  it('a scene on the Locations sheet switches to Write with the cursor on its heading', () => {
    render(<Host />);
    choose('Locations');
    fireEvent.click(screen.getByRole('button', { name: 'Go to scene 1: INT. KITCHEN - NIGHT' }));
    expect(probe.mode).toBe('write');
    expect(probe.handle?.getCursor()).toBe(lineStart(SCRIPT, 3));
    expect(editorHasFocus()).toBe(true);
  });

  it('opens the read view at the cursor on every switch to Read', () => {
    render(<Host />);
    act(() => probe.handle?.setCursor(lineStart(SCRIPT, 12) + 2));
    centred.length = 0;
    choose('Read');
    expect(centred.map((run) => (run as HTMLElement).dataset.line)).toEqual(['11']);
    choose('Write');
    choose('Read');
    expect(centred.map((run) => (run as HTMLElement).dataset.line)).toEqual(['11', '11']);
  });

  it('the hidden Cast sheet is not drawn again as the script changes while writing, and shows the script as it is when opened', async () => {
    render(<Host initialText={castScript(2)} />);
    choose('Cast');
    choose('Write');
    const cards = () => [...layer('cast').querySelectorAll('.writer-card__name')].map((name) => name.textContent);
    expect(cards()).toEqual(['PERSON 1', 'PERSON 2']);
    const sheet = layer('cast').querySelector('.writer-sheet');
    act(() => probe.setText(castScript(3)));
    // The rail follows the script at once; the hidden sheet is left as it was.
    fireEvent.click(screen.getByRole('button', { name: 'Toggle character list' }));
    await waitFor(() => expect(within(screen.getByRole('navigation', { name: 'Characters' })).queryByText('PERSON 3')).not.toBeNull());
    expect(cards()).toEqual(['PERSON 1', 'PERSON 2']);
    expect(layer('cast').querySelector('.writer-sheet')).toBe(sheet);
    choose('Cast');
    expect(cards()).toEqual(['PERSON 1', 'PERSON 2', 'PERSON 3']);
  });

  it('a character chosen on its rail opens Cast and centres its card', () => {
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: 'Toggle character list' }));
    expect(screen.queryByRole('navigation', { name: 'Scenes' })).toBeNull();
    const rail = screen.getByRole('navigation', { name: 'Characters' });
    fireEvent.click(within(rail).getByRole('button', { name: 'Open JOHN on the cast sheet' }));
    expect(probe.mode).toBe('cast');
    expect(centred).toContain(document.getElementById('cast-JOHN'));
  });

  it('refuses a 41st reading part and exports the highlighted parts in the order chosen', () => {
    const onExportPdf = vi.fn();
    render(<Host initialText={castScript(41)} onExportPdf={onExportPdf} />);
    choose('Read');
    fireEvent.click(screen.getByRole('button', { name: 'Choose parts' }));
    const dialog = screen.getByRole('dialog', { name: 'Highlight parts' });
    const boxes = within(dialog).getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes).toHaveLength(42);
    for (const box of boxes) fireEvent.click(box);
    expect(boxes.filter((box) => box.checked)).toHaveLength(40);
    expect(boxes.at(-1)?.checked).toBe(false);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));

    fireEvent.click(screen.getByRole('button', { name: /Download PDF/ }));
    const chosen = onExportPdf.mock.calls[0][0].highlightParts as string[];
    expect(chosen).toHaveLength(40);
    expect(chosen[0]).toBe('@directions');
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Export' }));
    expect(screen.getByRole('menuitem', { name: 'PDF (40 parts highlighted)' })).toBeTruthy();
  });

  it('drops a part the script lost from the selection and from the export', () => {
    const onExportPdf = vi.fn();
    render(<Host onExportPdf={onExportPdf} />);
    choose('Read');
    fireEvent.click(screen.getByRole('button', { name: 'Choose parts' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /JOHN/ }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /MARA/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    act(() => probe.setText(SCRIPT.replace('JOHN\nOut.', 'MARA\nOut.')));
    fireEvent.click(screen.getByRole('button', { name: /Download PDF/ }));
    expect(onExportPdf).toHaveBeenLastCalledWith({ highlightParts: ['MARA'] });
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Export' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'PDF' }));
    expect(onExportPdf).toHaveBeenLastCalledWith();
  });

  it('while read-only, the editor refuses typing with the reason and the way out, and script-changing menu entries show the reason', () => {
    const files: FilesMenu = { onNew: vi.fn(), onOpen: vi.fn(), onSave: vi.fn(), onSaveAs: vi.fn(), recent: [], onOpenRecent: vi.fn() };
    const takeOver = vi.fn();
    const reason = 'Being edited on Laptop. Take over to change this.';
    render(<Host readOnly={{ reason, action: { label: 'Take over editing', run: takeOver } }} files={files} />);
    const content = document.querySelector('.cm-content') as HTMLElement;
    expect(content.getAttribute('aria-readonly')).toBe('true');
    fireEvent.keyDown(content, { key: 'q' });
    expect(content.textContent).not.toContain('q');
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain(reason);
    fireEvent.click(within(alert).getByRole('button', { name: 'Take over editing' }));
    expect(takeOver).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Edit' }));
    expect(screen.getByRole('menuitem', { name: 'Undo. Being edited on Laptop. Take over to change this.' })).toBeTruthy();
  });

  it('opens the Fountain help from the Help menu, and again after closing', async () => {
    render(<Host />);
    for (let round = 0; round < 2; round += 1) {
      fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Fountain syntax reference…' }));
      // Loaded the first time it opens.
      const dialog = await screen.findByRole('dialog', { name: 'Fountain Format Quick Reference' });
      expect(within(dialog).getByText('INT. COFFEE SHOP - DAY')).toBeTruthy();
      expect(within(dialog).getByRole('link', { name: /Full Fountain spec/ })).toBeTruthy();
      // The dialog's Escape handler is attached after it first paints; a busy machine may not have run that yet.
      await waitFor(() => {
        fireEvent.keyDown(document.body, { key: 'Escape' });
        expect(screen.queryByRole('dialog')).toBeNull();
      });
    }
  });

  it('flips the view switches from the menu and keeps them', () => {
    render(<Host />);
    fireEvent.click(screen.getByRole('menuitem', { name: 'View' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Fit width' }));
    expect(document.querySelector('.writer-cm6-shell--fit')).not.toBeNull();
    fireEvent.click(screen.getByRole('menuitem', { name: 'View' }));
    expect(screen.getByRole('menuitemradio', { name: 'Fit width' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Check spelling' }));
    expect(screen.getByTestId('writer-status').textContent).toMatch(/misspelling|spelling|dictionary/i);
  });
});

describe('the rail\'s room on the stage', () => {
  // The rail, the parse's scene count, whether the parse is behind the text, what the line kinds
  // say of headings; then the room, whether it waits for rows, and whether the script has scenes.
  type Step = [rail: Rail | null, scenes: number, parsing: boolean, headings: boolean | null, shown: boolean, awaiting: boolean, has: boolean];
  it.each<[string, Step[]]>([
    ['a long script: kept while its first scenes are on their way, the list then in it', [
      ['scenes', 0, true, null, true, true, false],
      ['scenes', 24000, false, null, true, false, true],
      ['scenes', 24000, true, null, true, false, true],
    ]],
    ['a script without scenes: let go once parsed, and not taken again while typing', [
      ['scenes', 0, true, null, true, true, false],
      ['scenes', 0, false, null, false, false, false],
      ['scenes', 0, true, null, false, false, false],
    ]],
    ['a paste into an empty window: the room comes with the first heading, not with the parse', [
      ['scenes', 0, false, false, false, false, false],
      ['scenes', 0, true, true, true, true, true],
      ['scenes', 3, false, true, true, false, true],
    ]],
    ['the last heading taken out: the room goes with it, not when the parse catches up', [
      ['scenes', 3, false, true, true, false, true],
      ['scenes', 3, true, false, false, false, false],
      ['scenes', 0, false, false, false, false, false],
    ]],
    ['headings the parse finds and the line kinds do not: the parse of the current text decides', [
      ['scenes', 2, false, false, true, false, true],
    ]],
    ['a short script without headings is known at once: no room kept for the first parse', [
      ['scenes', 0, true, false, false, false, false],
    ]],
    ['the list closed, or another rail', [
      [null, 0, true, true, false, false, true],
      ['cast', 0, true, null, true, false, false],
    ]],
  ])('%s', (_, steps) => {
    const [first] = steps;
    const { result, rerender } = renderHook(({ step }: { step: Step }) => useRailRoom(step[0], step[1], step[2], step[3]), {
      initialProps: { step: first },
    });
    for (const step of steps) {
      rerender({ step });
      expect(result.current).toEqual({ shown: step[4], awaitingScenes: step[5], hasScenes: step[6] });
    }
  });
});
