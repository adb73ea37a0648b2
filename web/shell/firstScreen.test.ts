// The first screen lies over the page in a shadow root of its own: the page's own queries never
// find it, the script's text is text, and it wears the page's rules for what it draws.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { drawFirstScreen, type FirstScreenFrame } from './firstScreen';

afterEach(() => {
  document.head.replaceChildren();
  document.body.replaceChildren();
});

const FRAME: FirstScreenFrame = {
  title: 'The Long Night',
  stageLabel: 'On this computer',
  theme: 'paper',
  layoutStyle: '--screenplay-page-columns: 60ch',
  fitColumns: null,
  sceneHeadings: true,
  lines: [
    { text: 'INT. KITCHEN - NIGHT', classes: 'cm-line cm-scene-heading', sceneNumber: '1' },
    { text: '', classes: 'cm-line cm-empty', sceneNumber: null },
    { text: 'She types <b>bold</b> & more.', classes: 'cm-line cm-action', sceneNumber: null },
  ],
};

function pageStyle(text: string): void {
  const style = document.createElement('style');
  style.textContent = text;
  document.head.append(style);
}

describe('drawFirstScreen', () => {
  it('draws the lines as text, out of reach of the page queries, until removed', () => {
    const screen = drawFirstScreen(FRAME);
    const host = document.querySelector('[data-first-screen]');
    const shadow = host?.shadowRoot;
    expect(shadow).toBeTruthy();
    const lines = Array.from(shadow!.querySelectorAll('.cm-content .cm-line'));
    expect(lines.map((line) => [line.className, line.textContent])).toEqual([
      ['cm-line cm-scene-heading', 'INT. KITCHEN - NIGHT'],
      ['cm-line cm-empty', ''],
      ['cm-line cm-action', 'She types <b>bold</b> & more.'],
    ]);
    expect(lines[1].querySelector('br')).not.toBeNull();
    expect(shadow!.querySelector('.cm-scene-gutter')?.textContent).toBe('9991');
    expect(shadow!.querySelector('[data-theme]')?.getAttribute('data-theme')).toBe('paper');
    expect(shadow!.querySelector('.writer-header__title')?.textContent).toBe('The Long Night');

    // What the page and its checks look for finds only the real screen.
    for (const selector of ['.cm-content', '.writer-pane', 'h1', '[role=status]', '.writer-status__figures']) {
      expect(document.querySelector(selector)).toBeNull();
    }

    screen.remove();
    expect(document.querySelector('[data-first-screen]')).toBeNull();
  });

  it('leaves out the gutter with the layout off, and fits the type with fit width on', () => {
    drawFirstScreen({ ...FRAME, layoutStyle: null, fitColumns: 60 });
    const shadow = document.querySelector('[data-first-screen]')!.shadowRoot!;
    expect(shadow.querySelector('.cm-gutters')).toBeNull();
    expect(shadow.querySelector('.cm-screenplay-layout')).toBeNull();
    const shell = shadow.querySelector<HTMLElement>('.writer-cm6-shell')!;
    expect(shell.classList.contains('writer-cm6-shell--fit')).toBe(true);
    expect(shell.style.getPropertyValue('--writer-fit-columns')).toBe('60');
  });

  it("takes the page's rules for what it draws, and not the rest", () => {
    pageStyle(`
      .writer-fountain-theme .cm-line.cm-action { color: red; }
      .writer-menu__row, .writer-pane__tab { padding: 1px; }
      .writer-menu__row { margin: 2px; }
      @font-face { font-family: X; src: url(x.woff2); }
      button { font: inherit; }`);
    drawFirstScreen(FRAME);
    const style = document.querySelector('[data-first-screen]')!.shadowRoot!.querySelector('style')!.textContent ?? '';
    expect(style).toContain('.cm-line.cm-action');
    expect(style).toContain('.writer-pane__tab');
    expect(style).toContain('button');
    expect(style).not.toContain('margin: 2px');
    expect(style).not.toContain('@font-face');
  });
});

describe('clicks on the first screen', () => {
  const AT = { clientX: 40, clientY: 60 };
  function mouse(kind: string, at: EventTarget, { button = 0, buttons = 0, moved = 0, detail = 1, shiftKey = false } = {}): MouseEvent {
    const event = new MouseEvent(kind, { ...AT, clientX: AT.clientX + moved, button, buttons, detail, shiftKey, bubbles: true, composed: true, cancelable: true });
    at.dispatchEvent(event);
    return event;
  }
  /** A press and release of `button` on `element`, the release `moved` pixels away on `releasedOn`. */
  function click(element: Element, { button = 0, moved = 0, detail = 1, shiftKey = false, releasedOn = element } = {}): void {
    mouse('mousedown', element, { button, detail, shiftKey });
    mouse('mouseup', releasedOn, { button, moved, detail, shiftKey });
  }
  function drawn() {
    const shadow = document.querySelector('[data-first-screen]')!.shadowRoot!;
    const lines = shadow.querySelectorAll('.cm-content .cm-line');
    const buttons = Array.from(shadow.querySelectorAll('button'));
    const button = (label: string) => buttons.find((each) => each.textContent === label)!;
    return { shadow, lines, button };
  }

  it('holds each click with what it was made on, in order with the keys, and lets drags and other buttons go', () => {
    let keys = 0;
    const screen = drawFirstScreen(FRAME, document, () => keys);
    const { shadow, lines, button } = drawn();

    click(lines[2]);
    keys = 2;
    click(lines[0], { detail: 2, shiftKey: true });
    click(button('Character list'));
    click(shadow.querySelector('.cm-content')!);
    click(shadow.querySelector('.writer-status')!);
    click(lines[2], { moved: 30 });
    click(lines[2], { button: 2 });
    // A button is pressed on release over it, however far the pointer went on the way; elsewhere it is not.
    click(button('Location list'), { moved: 30 });
    click(button('Location list'), { releasedOn: button('Character list'), shiftKey: true });

    expect(screen.releasePresses()).toEqual([
      { x: 40, y: 60, clicks: 1, shiftKey: false, keysBefore: 0, target: { kind: 'text', line: { index: 2, text: FRAME.lines[2].text } } },
      { x: 40, y: 60, clicks: 2, shiftKey: true, keysBefore: 2, target: { kind: 'text', line: { index: 0, text: 'INT. KITCHEN - NIGHT' } } },
      { x: 40, y: 60, clicks: 1, shiftKey: false, keysBefore: 2, target: { kind: 'control', label: 'Character list' } },
      { x: 40, y: 60, clicks: 1, shiftKey: false, keysBefore: 2, target: { kind: 'text', line: null } },
      { x: 40, y: 60, clicks: 1, shiftKey: false, keysBefore: 2, target: { kind: 'other' } },
      { x: 40, y: 60, clicks: 1, shiftKey: false, keysBefore: 2, target: { kind: 'control', label: 'Location list' } },
    ]);
    click(lines[1]);
    expect(screen.releasePresses()).toEqual([]);
    screen.remove();
  });

  it.each([
    // Heard on the window: the click is held.
    ['let go outside the first screen', 1, (release: () => void) => release()],
    ['let go where the page never heard it', 0, () => void mouse('mousemove', window, { buttons: 0 })],
    ['the window losing the pointer', 0, () => void window.dispatchEvent(new FocusEvent('blur'))],
  ])('a press held down is the first screen\'s until %s', (_, clicks, end) => {
    const screen = drawFirstScreen(FRAME);
    const { lines } = drawn();
    mouse('mousedown', lines[2]);
    mouse('mousemove', window, { buttons: 1, moved: 2 });
    expect(screen.pressing()).toBe(true);
    end(() => void mouse('mouseup', document.body, { moved: 2 }));
    expect(screen.pressing()).toBe(false);
    expect(screen.releasePresses()).toHaveLength(clicks);
    screen.remove();
  });

  it('a press still held down when the first screen goes is let go: its release presses nothing on the page under it', () => {
    const screen = drawFirstScreen(FRAME);
    const { lines } = drawn();
    const page = document.createElement('button');
    document.body.append(page);
    const heard = vi.fn();
    for (const kind of ['mousedown', 'mouseup', 'click']) page.addEventListener(kind, (event) => heard(event.type));

    mouse('mousedown', lines[2]);
    screen.remove();
    expect(screen.pressing()).toBe(false);
    expect(screen.releasePresses()).toEqual([]);
    const release = mouse('mouseup', page);
    mouse('click', page);
    expect(heard).not.toHaveBeenCalled();
    expect(release.defaultPrevented).toBe(true);

    // The next press is the page's, as ever.
    click(page);
    mouse('click', page);
    expect(heard.mock.calls.map(([kind]) => kind)).toEqual(['mousedown', 'mouseup', 'click']);
  });

  it('draws the scene list\'s switch only for a script known to have scenes', () => {
    const labels = (frame: FirstScreenFrame) => {
      const screen = drawFirstScreen(frame);
      const shadow = document.querySelector('[data-first-screen]')!.shadowRoot!;
      const found = Array.from(shadow.querySelectorAll('.writer-pane__tool')).map((each) => each.textContent);
      screen.remove();
      return found;
    };
    expect(labels(FRAME)[0]).toBe('Scenes');
    expect(labels({ ...FRAME, sceneHeadings: null })[0]).toBe('Character list');
    expect(labels({ ...FRAME, sceneHeadings: false })[0]).toBe('Character list');
  });
});
