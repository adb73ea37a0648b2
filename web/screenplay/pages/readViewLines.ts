// Which read view body draws which source line on request. Apart from the view itself, so a scene
// jump can ask for a line without loading the read view's chunk before the writer first reads.

/** Draws the sheets a read view needs before its body is scrolled to show source line `line` at its top. */
export type LineDrawer = (line: number) => void;

const lineDrawers = new WeakMap<HTMLElement, LineDrawer>();

/** Registers the drawer of the read view whose scrolling body is `body`; null forgets it. */
export function setLineDrawer(body: HTMLElement, drawer: LineDrawer | null): void {
  if (drawer) lineDrawers.set(body, drawer);
  else lineDrawers.delete(body);
}

/**
 * Makes sure the first run of source line `line` is drawn in the read view whose scrolling body is
 * `body`, with the sheets below it that fill the view, so the caller can find the run and scroll
 * it to the top at once.
 */
export function drawReadViewLine(body: HTMLElement, line: number): void {
  lineDrawers.get(body)?.(line);
}
