// An in-process stand-in for the service and the native sync commands, shared by several devices
// in one test: drafts with a history of replaced texts, editing sessions, and per-device links,
// copies and faults. Service calls answer after a delay on the test's clock.
import type { SavedFile } from '../../document/records';
import type { CommandError, Draft, DraftSummary, FileLink, SavedCopy, SessionState } from '../records';
import type { SyncClient } from '../syncClient';
import type { EngineClock } from '../timers';

export interface StoredDraft {
  draft: Draft;
  /** Texts replaced by a push that kept this computer's text over the service's. */
  history: string[];
  lock: { device: string; until: number } | null;
}

export interface DeviceFaults {
  offline: boolean;
  /** Answered to the next service call instead of its real answer. */
  next: CommandError | null;
}

export interface StandinDevice {
  name: string;
  client: SyncClient;
  links: Map<string, FileLink>;
  copies: SavedCopy[];
  /** The contents of every copy written, by the copy's path. */
  copyTexts: Map<string, string>;
  faults: DeviceFaults;
}

const LOCK_MS = 60_000;

function summary(draft: Draft): DraftSummary {
  const { fountainSource: _text, ...rest } = draft;
  return rest;
}

export class StandinService {
  readonly drafts = new Map<string, StoredDraft>();
  private version = 0;
  private nextId = 0;

  constructor(
    private readonly clock: EngineClock,
    private readonly latency: () => number,
  ) {}

  private stamp(): string {
    this.version += 1;
    return `2024-05-01T09:00:00.${String(this.version).padStart(6, '0')}Z`;
  }

  addDraft(title: string, text: string): Draft {
    this.nextId += 1;
    const id = `00000000-0000-4000-8000-${String(this.nextId).padStart(12, '0')}`;
    const at = this.stamp();
    const draft: Draft = { id, title, logline: null, status: 'draft', createdAt: at, updatedAt: at, fountainSource: text };
    this.drafts.set(id, { draft, history: [], lock: null });
    return draft;
  }

  private stored(id: string): StoredDraft {
    const found = this.drafts.get(id);
    if (!found) throw { kind: 'missing', message: 'That draft is no longer on Quorvallen.' } satisfies CommandError;
    return found;
  }

  device(name: string): StandinDevice {
    const links = new Map<string, FileLink>();
    const copies: SavedCopy[] = [];
    const copyTexts = new Map<string, string>();
    const faults: DeviceFaults = { offline: false, next: null };

    const remote = <T>(work: () => T): Promise<T> =>
      new Promise<T>((resolve, reject) => {
        const fault: CommandError | null = faults.offline
          ? { kind: 'offline', message: "Can't reach Quorvallen." }
          : faults.next;
        faults.next = null;
        this.clock.setTimer(() => {
          if (fault) {
            reject(fault);
            return;
          }
          try {
            resolve(work());
          } catch (failure) {
            reject(failure);
          }
        }, this.latency());
      });
    const local = async <T>(work: () => T): Promise<T> => work();

    const client: SyncClient = {
      listDrafts: () => remote(() => [...this.drafts.values()].map((entry) => summary(entry.draft))),
      getDraft: (id) => remote(() => ({ ...this.stored(id).draft })),
      createDraft: (draft) => remote(() => this.addDraft(draft.title, draft.fountainSource)),
      push: (request) =>
        remote(() => {
          const entry = this.stored(request.id);
          if (entry.draft.updatedAt !== request.baseUpdatedAt) return { state: 'conflict', draft: { ...entry.draft } };
          if (request.snapshotReplaced) entry.history.push(entry.draft.fountainSource);
          entry.draft = { ...entry.draft, fountainSource: request.fountainSource, updatedAt: this.stamp() };
          return { state: 'stored', draft: summary(entry.draft) };
        }),
      getLink: (path) => local(() => links.get(path) ?? null),
      setLink: (path, link) => local(() => void links.set(path, { ...link })),
      removeLink: (path) => local(() => void links.delete(path)),
      saveCopy: (path, suggestedName, contents) =>
        local(() => {
          const folder = path.slice(0, path.lastIndexOf('/'));
          let copyPath = `${folder}/${suggestedName}`;
          for (let n = 2; copyTexts.has(copyPath); n += 1) {
            copyPath = `${folder}/${suggestedName.replace(/\.fountain$/, '')} ${n}.fountain`;
          }
          const copy: SavedCopy = { path: copyPath, name: copyPath.slice(folder.length + 1), beside: true };
          copies.push(copy);
          copyTexts.set(copyPath, contents);
          return copy;
        }),
      saveCopyAs: () => local(() => null),
      saveDraftAs: (): Promise<SavedFile | null> => local(() => null),
      sessionCheckIn: (id, wantsEdit, takeOver) =>
        remote((): SessionState => {
          const entry = this.stored(id);
          const now = this.clock.now();
          if (entry.lock && entry.lock.until < now) entry.lock = null;
          if (takeOver || (wantsEdit && (!entry.lock || entry.lock.device === name))) {
            entry.lock = { device: name, until: now + LOCK_MS };
          }
          const lock = entry.lock;
          return {
            lock: lock
              ? { mine: lock.device === name, label: lock.device, kind: 'desktop', expiresAt: new Date(lock.until).toISOString() }
              : null,
            others: [],
            updatedAt: entry.draft.updatedAt,
          };
        }),
      sessionLeave: (id) =>
        remote(() => {
          const entry = this.drafts.get(id);
          if (entry?.lock?.device === name) entry.lock = null;
        }),
      pairedFiles: () => local(() => ({})),
      linkedPaths: (paths) => local(() => paths.filter((path) => links.has(path))),
    };
    return { name, client, links, copies, copyTexts, faults };
  }
}
