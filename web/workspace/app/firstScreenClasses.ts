// Every class the first screen can draw: its frame's and its lines'. The page's build keeps, of the
// page's style rules, those that can style one of them (vite.config.ts), so this is the whole list.
import type { LineKind } from '../../screenplay/lineTypes';
import { frameClasses } from '../../shell/firstScreen';

// Each kind once: a kind added to the editor's without being added here fails to compile.
const LINE_KINDS: Record<LineKind, true> = {
  'scene-heading': true,
  transition: true,
  character: true,
  parenthetical: true,
  dialogue: true,
  lyrics: true,
  section: true,
  synopsis: true,
  note: true,
  boneyard: true,
  action: true,
  empty: true,
};

const TITLE_PAGE_CLASS = 'cm-title-page';

/** The editor's classes for a line of `kind`, on the title page or not. */
export function lineClasses(kind: LineKind, titlePage: boolean): string {
  return `cm-line cm-${kind}${titlePage ? ` ${TITLE_PAGE_CLASS}` : ''}`;
}

/** Every class the first screen can draw. */
export function firstScreenClasses(): ReadonlySet<string> {
  return new Set([
    ...frameClasses(),
    ...(Object.keys(LINE_KINDS) as LineKind[]).flatMap((kind) => lineClasses(kind, true).split(' ')),
  ]);
}
