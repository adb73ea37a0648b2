// Moving between the editor and the read view: a chosen scene is shown in the read view and the
// editor's cursor goes to its heading; a run chosen in the read view opens the editor at its line.
// A scene's line is the one the scene list gives, the same list the writer chose it from.
import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';
import type { EditorHandle } from '../../editor/editorHandle';
import { drawReadViewLine } from '../../screenplay/pages/readViewLines';
import type { SceneAnchor, SceneEntry } from '../../screenplay/previewTypes';
import { useLatest } from '../../shell/useLatest';
import type { WriterMode } from '../types';

const READ_TOP_MARGIN_PX = 16;

/** Where a jump to a scene lands in the read view: its heading's line, else the top of its page. */
function readViewTarget(body: HTMLElement, scene: SceneEntry | undefined, sceneNo: number): HTMLElement | null {
  if (scene) drawReadViewLine(body, scene.lineNumber - 1);
  const heading = scene ? body.querySelector<HTMLElement>(`.writer-read__run[data-line="${scene.lineNumber - 1}"]`) : null;
  if (heading) return heading;
  return (
    Array.from(body.querySelectorAll<HTMLElement>('.writer-read__marker')).find(
      (element) => element.dataset.sceneNo === String(sceneNo),
    ) ?? null
  );
}

/**
 * Puts `target` at the top of the read view at once. Pages drawn on the way in may settle to their
 * real height and move it, so the place is checked again over the next few frames.
 */
function scrollToTop(body: HTMLElement, target: HTMLElement, checks = 3): void {
  const offset = target.getBoundingClientRect().top - body.getBoundingClientRect().top - READ_TOP_MARGIN_PX;
  if (Math.abs(offset) < 1) return;
  body.scrollTo({ top: body.scrollTop + offset, behavior: 'auto' });
  if (checks > 0) requestAnimationFrame(() => scrollToTop(body, target, checks - 1));
}

export interface SceneJumpOptions {
  mode: WriterMode;
  onModeChange: (mode: WriterMode) => void;
  scenes: readonly SceneEntry[];
  selectedAnchor: SceneAnchor | null;
  /** Tells the preview model which scene is chosen; its anchor comes back through `selectedAnchor`. */
  onSceneSelect: (sceneNo: number) => void;
  editor: EditorHandle;
  previewBodyRef: MutableRefObject<HTMLDivElement | null>;
}

export interface SceneJump {
  selectScene(sceneNo: number): void;
  /** From the Locations sheet: back to Write, at the scene. */
  selectSceneFromLocations(sceneNo: number): void;
  /** A run chosen in the read view: Write, at its line (0-based). */
  selectRun(run: { line: number }): void;
}

export function useSceneJump({
  mode,
  onModeChange,
  scenes,
  selectedAnchor,
  onSceneSelect,
  editor,
  previewBodyRef,
}: SceneJumpOptions): SceneJump {
  const latest = useLatest({ mode, scenes });
  const pendingScroll = useRef<number | null>(null);
  const pendingJump = useRef<number | null>(null);
  const handledAnchor = useRef<string | null>(null);

  const showInReadView = useCallback(
    (sceneNo: number) => {
      const body = previewBodyRef.current;
      if (!body) return;
      const scene = latest.current.scenes.find((entry) => entry.sceneNo === sceneNo);
      const target = readViewTarget(body, scene, sceneNo);
      if (!target) {
        pendingScroll.current = sceneNo;
        return;
      }
      pendingScroll.current = null;
      scrollToTop(body, target);
    },
    [previewBodyRef, latest],
  );

  const scrollReadView = useCallback(
    (sceneNo: number) => {
      if (previewBodyRef.current) requestAnimationFrame(() => showInReadView(sceneNo));
    },
    [previewBodyRef, showInReadView],
  );

  const jumpEditorToScene = useCallback(
    (sceneNo: number, focus: boolean) => {
      const scene = latest.current.scenes.find((entry) => entry.sceneNo === sceneNo);
      if (scene) editor.jumpToLine(scene.lineNumber, { focus });
    },
    [editor, latest],
  );

  useEffect(() => {
    if (mode !== 'preview' || pendingScroll.current === null) return;
    const sceneNo = pendingScroll.current;
    pendingScroll.current = null;
    scrollReadView(sceneNo);
  }, [mode, scrollReadView]);

  useEffect(() => {
    if (!selectedAnchor) {
      handledAnchor.current = null;
      return;
    }
    const key = `${selectedAnchor.scene_no}:${selectedAnchor.line_no}`;
    const jumping = selectedAnchor.scene_no === pendingJump.current;
    if (key === handledAnchor.current && !jumping) return;
    handledAnchor.current = key;
    scrollReadView(selectedAnchor.scene_no);
    if (jumping) {
      const sceneNo = selectedAnchor.scene_no;
      pendingJump.current = null;
      if (mode === 'write') jumpEditorToScene(sceneNo, true);
      // While reading, the hidden editor follows only after the jump's frame and the one after it
      // (which draws the neighbouring pages), so its work holds up neither.
      else requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => jumpEditorToScene(sceneNo, false), 0)));
    }
  }, [selectedAnchor, mode, scrollReadView, jumpEditorToScene]);

  const selectScene = useCallback(
    (sceneNo: number) => {
      pendingJump.current = sceneNo;
      // While reading, the page is drawn and put in place before the coming frame, not in it.
      if (latest.current.mode === 'preview') showInReadView(sceneNo);
      onSceneSelect(sceneNo);
    },
    [onSceneSelect, showInReadView, latest],
  );

  const selectSceneFromLocations = useCallback(
    (sceneNo: number) => {
      onModeChange('write');
      selectScene(sceneNo);
    },
    [onModeChange, selectScene],
  );

  const selectRun = useCallback(
    ({ line }: { line: number }) => {
      onModeChange('write');
      requestAnimationFrame(() => editor.jumpToLine(line + 1, { focus: true }));
    },
    [onModeChange, editor],
  );

  return { selectScene, selectSceneFromLocations, selectRun };
}
