// The parts of the pane that follow the text itself rather than the pane's props: the editor over
// the text source, the status bar and the scene list with its cursor mark.
import { forwardRef, memo, useRef, useSyncExternalStore } from 'react';
import type { EditorHandle } from '../../editor/editorHandle';
import { ScreenplayEditor, type ScreenplayEditorProps } from '../../editor/ScreenplayEditor';
import type { TextSource } from '../../screenplay/textSource';
import { useScriptFigures, type ParsedScript } from '../../screenplay/usePreviewModel';
import { SceneNavigator, type SceneNavigatorProps } from '../scenes/SceneNavigator';
import { StatusBar, type StatusBarProps } from '../scenes/StatusBar';

export type FollowedScript = Pick<ParsedScript, 'source' | 'scenes' | 'pages' | 'selectedAnchor'>;

/**
 * The editor over the open text. The editor holds the text and reports each change as its own
 * immutable text; `value` changes only when the source takes a plain string from elsewhere (a text
 * put in place while no editor was there), which the editor then applies as one change.
 */
export const SourceEditor = forwardRef<EditorHandle, Omit<ScreenplayEditorProps, 'value'> & { source: TextSource }>(
  function SourceEditor({ source, ...props }, ref) {
    const outside = useRef<string | null>(null);
    const value = useSyncExternalStore(source.subscribe, () => {
      const { content } = source.snapshot();
      if (typeof content === 'string') outside.current = content;
      else if (outside.current === null) outside.current = source.snapshot().text;
      return outside.current;
    });
    return <ScreenplayEditor ref={ref} value={value} {...props} />;
  },
);

/** The status bar, the one part of the pane redrawn on every keystroke. */
export const LiveStatusBar = memo(function LiveStatusBar({
  script,
  ...rest
}: { script: FollowedScript } & Omit<StatusBarProps, 'writerStats' | 'currentElementType' | 'currentElementKind' | 'currentLinePreview'>) {
  const { writerStats, currentElementType, currentElementKind, currentLinePreview } = useScriptFigures(script);
  return (
    <StatusBar
      writerStats={writerStats}
      currentElementType={currentElementType}
      currentElementKind={currentElementKind}
      currentLinePreview={currentLinePreview}
      {...rest}
    />
  );
});

/** The scene list, marking the cursor's scene; its rows are redrawn only when that scene changes. */
export const LiveSceneNavigator = memo(function LiveSceneNavigator({
  script,
  ...rest
}: { script: FollowedScript } & Omit<SceneNavigatorProps, 'activeSceneNo' | 'scenes'>) {
  const { activeSceneNo } = useScriptFigures(script);
  return <SceneNavigator scenes={script.scenes} activeSceneNo={activeSceneNo} {...rest} />;
});
