// The scenes rail: every scene heading as a button, with a button to copy that scene's text.
import { memo, useEffect, useState } from 'react';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { CheckIcon, CopyIcon, WarningIcon } from '../icons';
import type { CopyStatus } from './useCopyStatus';

export interface SceneNavigatorProps {
  scenes: readonly SceneEntry[];
  activeSceneNo: number | null;
  copyStatus: CopyStatus | null;
  onSceneSelect: (sceneNo: number) => void;
  onCopyScene: (scene: SceneEntry, index: number) => void;
}

function copyButtonText(scene: SceneEntry, status: CopyStatus['status'] | null) {
  if (status === 'copied') return { label: `Copied scene ${scene.sceneNo}`, title: 'Copied', icon: <CheckIcon className="writer-icon--ok" /> };
  if (status === 'error') return { label: `Could not copy scene ${scene.sceneNo}`, title: 'Copy failed', icon: <WarningIcon className="writer-icon--warn" /> };
  return { label: `Copy scene ${scene.sceneNo}: ${scene.heading}`, title: 'Copy scene', icon: <CopyIcon /> };
}

interface SceneRowProps {
  scene: SceneEntry;
  index: number;
  active: boolean;
  status: CopyStatus['status'] | null;
  onSceneSelect: (sceneNo: number) => void;
  onCopyScene: (scene: SceneEntry, index: number) => void;
}

// A new parse brings new scene records: a row is drawn again only when what it shows changed.
const SceneRow = memo(
  function SceneRow({ scene, index, active, status, onSceneSelect, onCopyScene }: SceneRowProps) {
    const copy = copyButtonText(scene, status);
    return (
      <li className="writer-scenes__row">
        <button
          type="button"
          className={`writer-scenes__scene${active ? ' writer-scenes__scene--active' : ''}`}
          aria-current={active ? 'true' : undefined}
          onClick={() => onSceneSelect(scene.sceneNo)}
        >
          <span className="writer-scenes__number">{scene.sceneNo}</span>
          <span className="writer-scenes__heading">{scene.heading}</span>
        </button>
        <button
          type="button"
          className="writer-scenes__copy"
          aria-label={copy.label}
          title={copy.title}
          onClick={() => onCopyScene(scene, index)}
        >
          {copy.icon}
        </button>
      </li>
    );
  },
  (before, after) =>
    before.scene.sceneNo === after.scene.sceneNo &&
    before.scene.heading === after.scene.heading &&
    before.scene.lineNumber === after.scene.lineNumber &&
    before.index === after.index &&
    before.active === after.active &&
    before.status === after.status &&
    before.onSceneSelect === after.onSceneSelect &&
    before.onCopyScene === after.onCopyScene,
);

/** Rows added per task while a long list is first drawn, so the window keeps answering. */
export const SCENE_ROWS_PER_STEP = 400;

/** How many of `total` rows to draw: all of a short list at once, a long one a step at a time. */
function useRowsDrawn(total: number): number {
  const [drawn, setDrawn] = useState(SCENE_ROWS_PER_STEP);
  const now = Math.min(total, Math.max(drawn, SCENE_ROWS_PER_STEP));
  useEffect(() => {
    if (now >= total) return undefined;
    const step = setTimeout(() => setDrawn(now + SCENE_ROWS_PER_STEP), 0);
    return () => clearTimeout(step);
  }, [now, total]);
  return now;
}

// Redrawn only when its scenes, the active one or a copy status change, not on every keystroke.
export const SceneNavigator = memo(function SceneNavigator({
  scenes,
  activeSceneNo,
  copyStatus,
  onSceneSelect,
  onCopyScene,
}: SceneNavigatorProps) {
  const drawn = useRowsDrawn(scenes.length);
  return (
    <nav aria-label="Scenes" className="writer-rail writer-scenes" aria-busy={drawn < scenes.length}>
      <ol className="writer-scenes__list">
        {scenes.slice(0, drawn).map((scene, index) => (
          <SceneRow
            key={`${scene.sceneNo}:${scene.heading}:${index}`}
            scene={scene}
            index={index}
            active={scene.sceneNo === activeSceneNo}
            status={copyStatus?.sceneNo === scene.sceneNo ? copyStatus.status : null}
            onSceneSelect={onSceneSelect}
            onCopyScene={onCopyScene}
          />
        ))}
      </ol>
    </nav>
  );
});
