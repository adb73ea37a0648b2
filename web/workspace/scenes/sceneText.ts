// The source text of one scene, for copying it from the scene list.
import { parseFountainDocument } from '../../screenplay/parse';
import type { SceneEntry } from '../../screenplay/previewTypes';

/** The lines from the scene's heading up to the next scene's heading, LF-joined, trailing space cut. */
export function sceneText(text: string, scenes: readonly SceneEntry[], index: number): string {
  const start = scenes[index]?.lineNumber;
  if (!start) return '';
  const end = scenes[index + 1]?.lineNumber;
  const lines = text.split(/\r?\n/);
  return lines
    .slice(start - 1, end ? end - 1 : undefined)
    .join('\n')
    .trimEnd();
}

/**
 * The text of the scene the list shows at `index`, found again in a fresh parse of `text`: by
 * number and heading, else by heading nearest to where it was, else by position.
 */
export function resolveSceneText(text: string, scene: Pick<SceneEntry, 'sceneNo' | 'heading'>, index: number): string {
  const { scenes } = parseFountainDocument(text);
  if (scenes.length === 0) return '';
  let position = scenes.findIndex((fresh) => fresh.sceneNo === scene.sceneNo && fresh.heading === scene.heading);
  if (position < 0) {
    let nearest = Infinity;
    scenes.forEach((fresh, at) => {
      if (fresh.heading !== scene.heading) return;
      const distance = Math.abs(at - index);
      if (distance < nearest) {
        nearest = distance;
        position = at;
      }
    });
  }
  if (position < 0) position = index;
  return sceneText(text, scenes, position);
}
