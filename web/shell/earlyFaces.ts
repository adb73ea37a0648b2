// The editor's first lines are drawn in the screenplay face, regular and bold. The web view keeps
// no preloaded file for later (its cache is off), so a preload in the page was fetched again when
// the first layout asked for the face, and the text waited for it. A line in each face laid out
// out of sight at the page's start has the style sheet's faces loading while the screen loads.
// The faces for letters the screenplay face lacks are declared here once for every view of the
// script; each is fetched only when a letter in its range is shown.

import '../fonts/fallback.css';

/** The weights the first paint needs, of the family the editor's text is set in. */
export const EARLY_WEIGHTS: readonly string[] = ['400', '700'];
export const SCREENPLAY_FAMILY = '"Courier Prime"';

/** Lays out a hidden word in each early face, and removes them once the faces are ready. */
export function loadEarlyFaces(doc: Document | undefined = globalThis.document): void {
  if (!doc?.body) return;
  const probes = EARLY_WEIGHTS.map((weight) => {
    const word = doc.createElement('span');
    word.setAttribute('aria-hidden', 'true');
    word.textContent = 'INT.';
    word.style.cssText = `position:absolute;left:-9999px;top:0;visibility:hidden;font-family:${SCREENPLAY_FAMILY};font-weight:${weight}`;
    doc.body.append(word);
    return word;
  });
  // Measuring lays them out, and the layout asks for their faces.
  for (const word of probes) void word.offsetWidth;
  const ready = doc.fonts?.ready ?? Promise.resolve();
  void ready.then(() => {
    for (const word of probes) word.remove();
  });
}
