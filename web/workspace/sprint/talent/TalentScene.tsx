import { useEffect, useState, type CSSProperties } from 'react';
import { CelebrationOverlay } from '../CelebrationOverlay';
import { useSprintClock } from '../clock';
import type { SprintFinaleProps } from '../appearanceTypes';
import { Clapperboard, SceneDrawing } from './SceneDrawings';
import {
  TALENT_TIMELINE,
  pickTalentScene,
  subtitleAt,
  talentCardBox,
  talentChangeTimes,
  talentStage,
  type RandomSource,
  type TalentSceneId,
  type TalentScenePlan,
} from './talentScenes';
import './figures.css';
import './scene.css';
import { useLatest } from '../../../shell/useLatest';

// Remembered for the life of the page, so consecutive finales alternate.
let lastShownScene: TalentSceneId | null = null;

export interface TalentSceneProps extends SprintFinaleProps {
  random?: RandomSource;
}

function TitleCard({ scene }: { scene: TalentScenePlan }) {
  return (
    <div className="sprint-talent-card__titles">
      <p className="sprint-talent-card__presents">Quorvallen Pictures presents</p>
      <p className="sprint-talent-card__title">{scene.title}</p>
      <p className="sprint-talent-card__tagline">a sprint in one act</p>
    </div>
  );
}

function StillCard({ scene }: { scene: TalentScenePlan }) {
  return (
    <div className="sprint-talent-card__titles sprint-talent-card__still">
      <p className="sprint-talent-card__title">{scene.title}</p>
      {scene.subtitles.map((line) => (
        <p key={line.text} className="sprint-talent-card__line">
          {line.text}
        </p>
      ))}
      <p className="sprint-talent-card__wrap-line">That's a wrap.</p>
    </div>
  );
}

function Wrap() {
  return (
    <div className="sprint-talent-card__wrap">
      <Clapperboard />
      <p className="sprint-talent-card__cut">CUT!</p>
      <p className="sprint-talent-card__wrap-line">That's a wrap.</p>
    </div>
  );
}

/** A little film played in a card near the top of the window. */
export function TalentScene({ origin, reducedMotion, onDone, random = Math.random }: TalentSceneProps) {
  const clock = useSprintClock();
  const [scene] = useState(() => pickTalentScene(lastShownScene, random));
  const [elapsed, setElapsed] = useState(0);
  const onDoneRef = useLatest(onDone);

  useEffect(() => {
    lastShownScene = scene.id;
  }, [scene]);

  useEffect(() => {
    const times = talentChangeTimes(scene, reducedMotion);
    const end = times[times.length - 1];
    const handles = times.map((time) =>
      clock.setTimeout(() => {
        setElapsed(time);
        if (time === end) onDoneRef.current();
      }, time),
    );
    return () => handles.forEach((handle) => clock.clearTimeout(handle));
  }, [scene, reducedMotion, clock]);

  const stage = talentStage(elapsed, reducedMotion);
  if (stage === 'waiting' || stage === 'over') return null;

  const box = talentCardBox(window.innerWidth);
  const cardStyle = {
    left: box.left,
    top: box.top,
    width: box.width,
    height: box.height,
    '--from-x': `${(origin.x - (box.left + box.width / 2)).toFixed(1)}px`,
    '--from-y': `${(origin.y - (box.top + box.height / 2)).toFixed(1)}px`,
  } as CSSProperties;
  const sceneElapsed = elapsed - TALENT_TIMELINE.scene;
  const subtitle = stage === 'scene' ? subtitleAt(scene, sceneElapsed) : null;

  return (
    <CelebrationOverlay>
      <div
        className={`sprint-talent-card${stage === 'leaving' ? ' sprint-talent-card--leaving' : ''}${reducedMotion ? ' sprint-talent-card--still' : ''}`}
        data-scene={scene.id}
        data-stage={stage}
        style={cardStyle}
      >
        {stage === 'title' && <TitleCard scene={scene} />}
        {stage === 'still' && <StillCard scene={scene} />}
        {stage === 'scene' && (
          <>
            <SceneDrawing scene={scene.id} elapsed={sceneElapsed} />
            {subtitle && <p className="sprint-talent-card__subtitle">{subtitle}</p>}
          </>
        )}
        {(stage === 'wrap' || stage === 'leaving') && <Wrap />}
      </div>
    </CelebrationOverlay>
  );
}
