// Scene headings read into their parts, and the locations they name.

export type SceneSetting = 'INT' | 'EXT' | 'INT/EXT';

export interface SceneHeadingParts {
  setting: SceneSetting | null;
  locationName: string;
  locationKey: string;
  timeOfDay: string | null;
  modifiers: string[];
  sceneNumber: string | null;
  forced: boolean;
}

export interface LocationSceneRef {
  sceneNo: number;
  heading: string;
  lineNumber: number;
  setting: SceneSetting | null;
  timeOfDay: string | null;
}

export interface ScriptLocation {
  key: string;
  name: string;
  settings: SceneSetting[];
  timesOfDay: string[];
  scenes: LocationSceneRef[];
}

export interface LocationIndex {
  locations: ScriptLocation[];
  otherHeadings: LocationSceneRef[];
  sceneCount: number;
}
