// One editor handle for the whole life of the pane, forwarding to whichever editor is mounted at
// the time of each call; the document controller keeps this one object.
import { useLayoutEffect, useMemo, useRef, type MutableRefObject } from 'react';
import { NO_HISTORY, type EditorHandle } from '../../editor/editorHandle';

export function useForwardedEditorHandle(
  target: MutableRefObject<EditorHandle | null>,
): [MutableRefObject<EditorHandle | null>, EditorHandle] {
  const mounted = useRef<EditorHandle | null>(null);
  const forwarded = useMemo<EditorHandle>(
    () => ({
      focus: () => mounted.current?.focus(),
      getCursor: () => mounted.current?.getCursor() ?? 0,
      setCursor: (offset) => mounted.current?.setCursor(offset),
      jumpToLine: (line, options) => mounted.current?.jumpToLine(line, options),
      replaceDocument: (text, cursor, options) => mounted.current?.replaceDocument(text, cursor, options),
      undo: () => mounted.current?.undo(),
      redo: () => mounted.current?.redo(),
      getHistoryState: () => mounted.current?.getHistoryState() ?? NO_HISTORY,
      nextProofreadingIssue: () => mounted.current?.nextProofreadingIssue(),
      previousProofreadingIssue: () => mounted.current?.previousProofreadingIssue(),
    }),
    [],
  );
  useLayoutEffect(() => {
    target.current = forwarded;
    return () => {
      target.current = null;
    };
  }, [target, forwarded]);
  return [mounted, forwarded];
}
