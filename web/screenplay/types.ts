// The screenplay model's data shapes. Every value here is a plain record: the
// model's functions take and return these and keep nothing between calls.

// ---------------------------------------------------------------------------
// Lines

/** What one line of Fountain text is, as the editor and the quick views see it. */
export type LineKind =
  | 'scene-heading'
  | 'transition'
  | 'character'
  | 'parenthetical'
  | 'dialogue'
  | 'lyrics'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'boneyard'
  | 'action'
  | 'empty';

/** Running state of one classification pass, owned and handed in by the caller. */
export interface LineState {
  previousKind: LineKind;
  insideBoneyard: boolean;
}

export interface DualMarkerResult {
  text: string;
  dual: boolean;
}

// ---------------------------------------------------------------------------
// Tokens

/** Types the tokeniser yields besides title-page keys (which are open-ended). */
export type ScriptTokenType =
  | 'scene_heading'
  | 'scene'
  | 'action'
  | 'shot'
  | 'character'
  | 'parenthetical'
  | 'dialogue'
  | 'lyrics'
  | 'dialogue_begin'
  | 'dialogue_end'
  | 'dual_dialogue_begin'
  | 'dual_dialogue_end'
  | 'transition'
  | 'centered'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'boneyard'
  | 'page_break'
  | 'spaces';

/** One element of the parsed script. Field names are read by the exports. */
export interface ScriptToken {
  /** A `ScriptTokenType`, or a title-page key such as `title` or `draft_date`. */
  type: string;
  text?: string;
  is_title?: boolean;
  scene_number?: string;
  dual?: 'left' | 'right';
  depth?: number;
  /** Only on transitions made by the classifier fallback. */
  transition?: string;
  scene_no?: number;
  line_no?: number;
  /** 0-based line of the writer's text where the token's text begins. */
  source_line?: number;
}

// ---------------------------------------------------------------------------
// Blocks

/** One speech: a cue with its parentheticals, dialogue and lyrics. */
export interface DialogueUnit {
  character: ScriptToken | null;
  characterName: string;
  extension: string | null;
  parts: ScriptToken[];
  tokens: ScriptToken[];
}

export interface TitleFieldBlock {
  kind: 'title_field';
  field: string;
  token: ScriptToken;
}

export interface ElementBlock {
  kind: 'element';
  token: ScriptToken;
}

export interface DialogueBlock {
  kind: 'dialogue';
  unit: DialogueUnit;
}

export interface DualDialogueBlock {
  kind: 'dual_dialogue';
  columns: [DialogueUnit[], DialogueUnit[]];
}

export type ScriptBlock = TitleFieldBlock | ElementBlock | DialogueBlock | DualDialogueBlock;

export interface TitlePage {
  title: string | null;
  credit: string | null;
  authors: string[];
  source: string | null;
  draftDate: string | null;
  contact: string | null;
  copyright: string | null;
  revision: string | null;
  notes: string | null;
  rest: Record<string, string>;
}

export interface ScriptBlocks {
  titlePage: TitlePage | null;
  blocks: ScriptBlock[];
}

// ---------------------------------------------------------------------------
// Parsed document and preview

export interface SceneEntry {
  sceneNo: number;
  heading: string;
  anchor: string;
  /** 1-based line of the writer's text holding the heading. */
  lineNumber: number;
}

export interface ParsedDocument {
  tokens: ScriptToken[];
  scenes: SceneEntry[];
  error: string | null;
}

export interface WriterStats {
  totalLines: number;
  currentLine: number;
  totalScenes: number;
  currentScene: number;
  charCount: number;
  wordCount: number;
  pageCount: number;
  currentPage: number;
}

export interface SceneAnchor {
  scene_no: number;
  line_no: number;
}

/** Label shown for the cursor's line kind in the status bar. */
export type ElementTypeLabel = Exclude<LineKind, 'scene-heading' | 'empty'> | 'scene heading' | 'empty line';

export interface PreviewModel {
  previewTokens: ScriptToken[];
  scenes: SceneEntry[];
  parseError: string | null;
  isParsing: boolean;
  selectedAnchor: SceneAnchor | null;
  setSelectedAnchor: (anchor: SceneAnchor | null) => void;
  cursorSceneNo: number | null;
  activeSceneNo: number | null;
  onSceneSelect: (sceneNo: number) => void;
  writerStats: WriterStats;
  currentElementKind: LineKind;
  currentElementType: ElementTypeLabel;
  currentLinePreview: string;
  breakdown: Breakdown;
}

/** The part of a page layout the preview model reads: a laid-out page's items and source lines. */
export interface PreviewLayoutItem {
  line?: number;
}

export interface PreviewLayoutPage {
  kind: 'title' | 'body';
  number?: number;
  items: PreviewLayoutItem[];
}

export interface PreviewLayout {
  pages: PreviewLayoutPage[];
  pageCount: number;
  /** Scene number to the body page holding its heading. */
  scenePages: Record<number, number>;
}

/** The layout function the preview model runs; the page layout's `paginate` fits it. */
export type PreviewLayoutFunction = (blocks: ScriptBlocks, options: { includeTitlePage: boolean }) => PreviewLayout;

// ---------------------------------------------------------------------------
// Cast

export type CastKind = 'person' | 'group';
export type CastGender = 'male' | 'female' | 'nonbinary' | 'unknown';

export interface CastMember {
  name: string;
  lines: number;
  kind: CastKind;
  members: string[];
  intro?: string;
  age?: string;
  gender?: CastGender;
  canonicalName?: string;
  background?: string;
}

export interface ScriptStats {
  sceneCount: number;
  pageCount: number;
  totalLines: number;
  totalWords: number;
}

export interface Breakdown {
  title: string;
  characters: CastMember[];
  stats: ScriptStats;
}

/** The writer's own profile of a character, keyed by its cue. */
export interface CharacterProfile {
  cue_name: string;
  canonical_name: string;
  gender: CastGender | null;
  age_range: string | null;
  description: string | null;
  background: string | null;
}

// ---------------------------------------------------------------------------
// Reading parts

export interface ReadingPart {
  id: string;
  label: string;
  lineCount: number;
}

export interface PartResolver {
  ofUnit: (unit: DialogueUnit) => string[];
}

// ---------------------------------------------------------------------------
// Scene headings and locations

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
