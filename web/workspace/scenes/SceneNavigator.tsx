// The scenes rail: every scene heading as a button, with a button to copy that scene's text.
import { memo } from 'react';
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

// Redrawn only when its scenes, the active one or a copy status change, not on every keystroke.
export const SceneNavigator = memo(function SceneNavigator({
  scenes,
  activeSceneNo,
  copyStatus,
  onSceneSelect,
  onCopyScene,
}: SceneNavigatorProps) {
  return (
    <nav aria-label="Scenes" className="writer-rail writer-scenes">
      <ol className="writer-scenes__list">
        {scenes.map((scene, index) => {
          const active = scene.sceneNo === activeSceneNo;
          const status = copyStatus?.sceneNo === scene.sceneNo ? copyStatus.status : null;
          const copy = copyButtonText(scene, status);
          return (
            <li key={`${scene.sceneNo}:${scene.heading}:${index}`} className="writer-scenes__row">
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
        })}
      </ol>
    </nav>
  );
});
