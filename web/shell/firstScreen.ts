// The page's first screen: the writing screen's frame with the last script's first lines in it,
// drawn as plain elements from the page's entry as soon as the script is here, before the writing
// screen (the editor library and React) has loaded. It lies over the page until the editor holds
// the script, and is then taken away in one go, so the window goes from it to the editor without a
// blank frame between. It is drawn in a shadow root of its own with the page's own style sheets,
// so it wears the writing screen's classes, and what the page looks for finds only the real screen.
import { FIRST_SCREEN_EDITOR_STYLE } from './firstScreenStyle';
import { holdPresses, type HeldPress } from './heldPresses';

/** One line of the script as the editor shows it. */
export interface FirstScreenLine {
  text: string;
  /** The editor's classes for the line: `cm-line`, its kind, the title page's. */
  classes: string;
  /** The scene number the layout's gutter shows beside it; null for none. */
  sceneNumber: string | null;
}

/** What the first screen shows, all of it worked out before anything is drawn. */
export interface FirstScreenFrame {
  title: string;
  stageLabel: string;
  /** The editor's colour theme. */
  theme: string;
  /** The page-like layout's custom properties on the editor; null when the layout is off. */
  layoutStyle: string | null;
  /** The column count the type is fitted to with fit width on; null when it is off. */
  fitColumns: number | null;
  lines: FirstScreenLine[];
  /**
   * Whether the script has a scene heading, as the editor's line kinds will tell when it opens it:
   * true draws the scene list's switch; false leaves the scene list's room out; null (not known
   * from the lines classified at open) keeps the room, as the writing screen does for its first parse.
   */
  sceneHeadings: boolean | null;
}

export interface FirstScreen {
  /**
   * Puts in the header's save state. Its time of day is worded by the locale's formatter, whose
   * first use takes a while: it comes after the script's lines are painted.
   */
  showAutosave(text: string): void;
  /**
   * Whether the editor's text box `content` lies where the first screen's does, in its theme:
   * taken away then, the first screen leaves the script's lines where they were.
   */
  sameAs(content: Element): boolean;
  /** Whether a press begun on the first screen is held down now: it is the first screen's until let go. */
  pressing(): boolean;
  /**
   * Stops holding clicks and answers those made on the first screen, in order. A press still held
   * down is let go, its release pressing nothing.
   */
  releasePresses(): HeldPress[];
  /** Takes the first screen away; the page under it shows in the same frame. */
  remove(): void;
}

/** Marks the first screen's element, so that a check of the window can tell when it is up. */
export const FIRST_SCREEN_ATTRIBUTE = 'data-first-screen';

/** The window is wide enough for the writing screen to open with the scene list's room kept. */
export const WIDE_WINDOW_QUERY = '(min-width: 1024px)';

const MENUS = ['File', 'Edit', 'View', 'Help'];
const MODES = ['Write', 'Read', 'Cast', 'Locations'];
const PEN_ICON =
  '<svg class="writer-icon" viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false"><path d="M12 20h9"></path>' +
  '<path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z"></path></svg>';

// The writing screen's frame as it lays it out when it opens a script; the words are put in after.
// The sync status button's place is kept unseen: in a face with tall lines it is the header's
// tallest thing, and the script's lines would move when the real header came.
const FRAME = `
<div class="flex h-full flex-col">
  <header class="writer-header">
    <div class="writer-header__lead">
      <div class="writer-header__title" data-slot="title"></div>
      <span class="writer-header__stage" data-slot="stage"></span>
      <button type="button" class="writer-header__edit" disabled tabindex="-1">${PEN_ICON}</button>
    </div>
    <div class="writer-header__trail">
      <span class="writer-autosave writer-autosave--saved" data-slot="autosave"></span>
      <button type="button" class="writer-header__status" disabled tabindex="-1" style="visibility: hidden"><span class="writer-header__dot"></span>Sync</button>
    </div>
  </header>
  <div class="min-h-0 flex-1 overflow-hidden">
    <div class="writer-workspace flex h-full flex-col">
      <div class="writer-pane writer-pane--workspace h-full flex-1 min-h-0" data-mode="write">
        <div class="writer-pane__menus">
          <div class="writer-menubar">${MENUS.map((label) => `<div class="writer-menubar__slot"><button type="button" class="writer-menubar__button" tabindex="-1">${label}</button></div>`).join('')}</div>
        </div>
        <div class="writer-pane__toolbar">
          <div class="writer-pane__tabs">${MODES.map((label, index) => `<button type="button" class="writer-pane__tab" aria-pressed="${index === 0}" tabindex="-1">${label}</button>`).join('')}</div>
          <span class="writer-pane__divider"></span>
          <button type="button" class="writer-pane__tool" aria-pressed="false" tabindex="-1" data-slot="scenes-switch">Scenes</button>
          <button type="button" class="writer-pane__tool" aria-pressed="false" tabindex="-1">Character list</button>
          <button type="button" class="writer-pane__tool" aria-pressed="false" tabindex="-1">Location list</button>
          <button type="button" class="writer-pane__tool" disabled tabindex="-1">Outline<span class="writer-pane__tag">Sign in</span></button>
          <div class="sprint-timer-place writer-pane__sprint" aria-hidden="true"></div>
        </div>
        <div class="writer-pane__stage" data-slot="stage-area">
          <div class="writer-pane__layers">
            <div class="writer-pane__layer writer-pane__layer--visible writer-pane__editor-layer">
              <div class="writer-cm6-shell writer-fountain-theme" data-slot="shell">
                <div class="writer-cm6-host">
                  <div class="cm-editor" data-slot="editor">
                    <div class="cm-scroller">
                      <div class="cm-gutters cm-gutters-before" data-slot="gutters"><div class="cm-gutter cm-scene-gutter" data-slot="gutter"><div class="cm-gutterElement cm-gutter-spacer">999</div></div></div>
                      <div class="cm-content cm-lineWrapping" data-slot="content"></div>
                    </div>
                  </div>
                </div>
              </div>
            </div>
          </div>
        </div>
        <div class="writer-status"><span class="writer-status__element">Writing: <span class="writer-status__kind" data-slot="kind"></span></span></div>
      </div>
    </div>
  </div>
</div>`;

/** The selectors of a list, split at its commas but not at those inside brackets. */
function selectorAlternatives(list: string): string[] {
  const alternatives: string[] = [];
  let depth = 0;
  let start = 0;
  for (let at = 0; at < list.length; at++) {
    const character = list[at];
    if (character === '(' || character === '[') depth++;
    else if (character === ')' || character === ']') depth--;
    else if (character === ',' && depth === 0) {
      alternatives.push(list.slice(start, at));
      start = at + 1;
    }
  }
  alternatives.push(list.slice(start));
  return alternatives;
}

const CLASS_NAME = /\.(-?[_a-zA-Z][\w-]*)/g;

/** Whether a rule can style an element of the first screen: one of its selectors names only classes it draws. */
function stylesDrawn(rule: CSSRule, drawn: ReadonlySet<string>): boolean {
  if (!(rule instanceof CSSStyleRule)) return !rule.cssText.startsWith('@font-face');
  return selectorAlternatives(rule.selectorText).some((selector) =>
    Array.from(selector.matchAll(CLASS_NAME)).every(([, name]) => drawn.has(name)),
  );
}

/**
 * The page's own style sheets as text, the rules that can style the first screen only (the rest
 * would be parsed and matched for nothing). Font faces stay the document's.
 */
function pageStyles(doc: Document, drawn: ReadonlySet<string>): string {
  const rules: string[] = [];
  for (const sheet of Array.from(doc.styleSheets)) {
    let list: CSSRuleList;
    try {
      list = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of Array.from(list)) if (stylesDrawn(rule, drawn)) rules.push(rule.cssText);
  }
  return rules.join('\n');
}

/** Every class an element under `root` wears. */
function drawnClasses(root: ParentNode): Set<string> {
  const classes = new Set<string>();
  for (const element of Array.from(root.querySelectorAll('[class]'))) for (const name of Array.from(element.classList)) classes.add(name);
  return classes;
}

function slot(root: ParentNode, name: string): HTMLElement {
  const found = root.querySelector<HTMLElement>(`[data-slot="${name}"]`);
  if (!found) throw new Error(`first screen: no ${name}`);
  return found;
}

function lineElement(doc: Document, line: FirstScreenLine): HTMLElement {
  const element = doc.createElement('div');
  element.className = line.classes;
  if (line.text === '') element.append(doc.createElement('br'));
  else element.textContent = line.text;
  return element;
}

/** The scene numbers beside their lines, as the editor's gutter places its markers. */
function placeSceneNumbers(doc: Document, gutter: HTMLElement, lines: readonly FirstScreenLine[], drawn: readonly HTMLElement[]): void {
  let bottom = 0;
  lines.forEach((line, index) => {
    if (line.sceneNumber === null) return;
    const { offsetTop, offsetHeight } = drawn[index];
    const marker = doc.createElement('div');
    marker.className = 'cm-gutterElement';
    marker.style.height = `${offsetHeight}px`;
    marker.style.marginTop = `${offsetTop - bottom}px`;
    marker.textContent = line.sceneNumber;
    gutter.append(marker);
    bottom = offsetTop + offsetHeight;
  });
}

/**
 * Draws `frame` over the page. Clicks on it are held to be made again on the page once it is taken
 * away; `keysHeld` tells how many keys are held so far, so both are made again in the order made.
 */
export function drawFirstScreen(frame: FirstScreenFrame, doc: Document = document, keysHeld: () => number = () => 0): FirstScreen {
  const host = doc.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.setAttribute(FIRST_SCREEN_ATTRIBUTE, '');
  host.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:var(--writer-surface)';
  const shadow = host.attachShadow({ mode: 'open' });
  const template = doc.createElement('template');
  template.innerHTML = FRAME;
  shadow.append(template.content);

  slot(shadow, 'title').textContent = frame.title || 'Untitled draft';
  slot(shadow, 'stage').textContent = frame.stageLabel;
  slot(shadow, 'kind').textContent = 'Action';
  slot(shadow, 'kind').className = 'writer-status__kind writer-status__kind--accent';

  // Wide, the writing screen opens with the scene list, keeping its room while the scenes come,
  // unless the script is known to have none.
  const wide = doc.defaultView?.matchMedia?.(WIDE_WINDOW_QUERY).matches ?? false;
  const scenesSwitch = slot(shadow, 'scenes-switch');
  if (frame.sceneHeadings === true) scenesSwitch.setAttribute('aria-pressed', String(wide));
  else scenesSwitch.remove();
  if (wide && frame.sceneHeadings !== false) {
    const stage = slot(shadow, 'stage-area');
    stage.classList.add('writer-pane__stage--railed');
    const rail = doc.createElement('div');
    rail.className = 'writer-rail';
    stage.prepend(rail);
  }

  const shell = slot(shadow, 'shell');
  shell.dataset.theme = frame.theme;
  if (frame.fitColumns !== null) {
    shell.classList.add('writer-cm6-shell--fit');
    shell.style.setProperty('--writer-fit-columns', String(frame.fitColumns));
  }
  const editor = slot(shadow, 'editor');
  if (frame.layoutStyle !== null) {
    editor.classList.add('cm-screenplay-layout');
    editor.setAttribute('style', frame.layoutStyle);
  } else {
    slot(shadow, 'gutters').remove();
  }

  const content = slot(shadow, 'content');
  const drawn = frame.lines.map((line) => lineElement(doc, line));
  content.append(...drawn);
  const style = doc.createElement('style');
  style.textContent = `${FIRST_SCREEN_EDITOR_STYLE}\n${pageStyles(doc, drawnClasses(shadow))}`;
  shadow.prepend(style);
  (doc.body ?? doc.documentElement).append(host);
  if (frame.layoutStyle !== null) placeSceneNumbers(doc, slot(shadow, 'gutter'), frame.lines, drawn);

  const autosave = slot(shadow, 'autosave');
  const presses = holdPresses(host, editor, content, keysHeld);
  return {
    sameAs: (real) => {
      const drawnBox = content.getBoundingClientRect();
      const realBox = real.getBoundingClientRect();
      const near = (a: number, b: number) => Math.abs(a - b) < 0.5;
      return (
        real.closest('[data-theme]')?.getAttribute('data-theme') === frame.theme &&
        near(drawnBox.left, realBox.left) &&
        near(drawnBox.top, realBox.top) &&
        near(drawnBox.width, realBox.width)
      );
    },
    showAutosave: (text) => {
      autosave.textContent = text;
    },
    pressing: () => presses.pressing(),
    releasePresses: () => presses.release(),
    remove: () => {
      presses.release();
      host.remove();
    },
  };
}
