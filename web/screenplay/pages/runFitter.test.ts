import { afterEach, describe, expect, it, vi } from 'vitest';
import { fitReported, plainFitProperty, PROBE_TEXT } from './runFitter';

/** A body with a probe line and a sheet of measured runs, as Read draws them. */
function drawn(runs: readonly { text: string; fit: number }[]) {
  const body = document.createElement('div');
  body.className = 'writer-read__body';
  body.innerHTML = `<div class="writer-read__probes"><span class="writer-read__probe" data-probe="bold">${PROBE_TEXT}</span></div><section class="writer-read__sheet"></section>`;
  const sheet = body.querySelector('section')!;
  for (const { text, fit } of runs) {
    const run = document.createElement('span');
    run.className = 'writer-read__run';
    run.dataset.fit = String(fit);
    run.textContent = text;
    sheet.append(run);
  }
  document.body.append(body);
  return { body, probe: body.querySelector<HTMLElement>('[data-probe]')!, runs: Array.from(sheet.children) as HTMLElement[] };
}

const entry = (target: Element, width: number) => ({ target, contentRect: { width } }) as unknown as ResizeObserverEntry;

describe('fitReported', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  it('reads every width the report needs before it writes any scale, each sheet once', () => {
    const steps: string[] = [];
    // Sheets 816 pixels wide: a cell is 9.6 pixels, drawn 10 when the engine rounds the advance up.
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function box(this: Element) {
      steps.push(`read ${this.className}`);
      return { width: 816 } as DOMRect;
    });
    const setProperty = CSSStyleDeclaration.prototype.setProperty;
    vi.spyOn(CSSStyleDeclaration.prototype, 'setProperty').mockImplementation(function set(this: CSSStyleDeclaration, name, value) {
      steps.push(`write ${name}`);
      setProperty.call(this, name, value);
    });
    const removeProperty = CSSStyleDeclaration.prototype.removeProperty;
    vi.spyOn(CSSStyleDeclaration.prototype, 'removeProperty').mockImplementation(function remove(this: CSSStyleDeclaration, name) {
      steps.push(`write ${name}`);
      return removeProperty.call(this, name);
    });
    const { body, probe, runs } = drawn([
      { text: 'มาลีเปิดหน้าต่าง', fit: 10 },
      { text: 'ሰላም', fit: 20 },
      { text: 'שלום', fit: 4 },
    ]);
    runs[2].style.setProperty('transform', 'scaleX(0.5)');
    steps.length = 0;
    fitReported([entry(probe, 600), entry(runs[0], 100), entry(runs[1], 150), entry(runs[2], 30)]);

    expect(steps).toEqual([
      'read writer-read__probes',
      'read writer-read__sheet',
      `write ${plainFitProperty('bold')}`,
      'write transform',
      'write transform',
    ]);
    // A plain line's scale is its style's, kept on the body; a measured run gets its own; one that
    // now fits its cells keeps its own shape.
    expect(body.style.getPropertyValue('--writer-read-fit-bold')).toBe('scaleX(0.96)');
    expect(runs[0].style.transform).toBe('scaleX(0.96)');
    expect(runs[1].style.transform).toBe('');
    expect(runs[2].style.transform).toBe('');
  });

  it('leaves a probe whose line fits its cells at no scale', () => {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({ width: 612 } as DOMRect);
    const { body, probe } = drawn([]);
    fitReported([entry(probe, 60 * 7.2)]);
    expect(body.style.getPropertyValue('--writer-read-fit-bold')).toBe('none');
  });
});
