// Where things are in the script's text, for moving the editor and opening the read view.
import { classifyLine, createLineState } from '../../screenplay/classifier';

/** The 1-based editor line of the N-th scene heading (N from 1), or null when there is none. */
export function sceneHeadingLine(text: string, sceneNo: number): number | null {
  const state = createLineState();
  const lines = text.split('\n');
  let seen = 0;
  for (let index = 0; index < lines.length; index += 1) {
    if (classifyLine(lines[index], state) !== 'scene-heading') continue;
    seen += 1;
    if (seen === sceneNo) return index + 1;
  }
  return null;
}

/** The 0-based line the cursor stands on. */
export function cursorLine(text: string, cursor: number): number {
  return text.slice(0, Math.max(0, cursor)).split(/\r?\n/).length - 1;
}
