// The page's update service: the desktop form over the native updater, application and process
// services, and the browser form, which cannot update anything.
import { invoke, isDesktopShell, listen } from '../shell/bridge';

/** A release a check offers. */
export interface AvailableUpdate {
  version: string;
  /** Trimmed release notes; empty when the release has none. */
  notes: string;
  /** The release date as the manifest gives it; no notice shows it. */
  date: string | undefined;
  /** Downloads and installs the release; reports the part done, or undefined while the size is unknown. */
  downloadAndInstall(onFraction: (fraction: number | undefined) => void): Promise<void>;
}

export interface UpdateClient {
  supported: boolean;
  currentVersion(): Promise<string>;
  check(): Promise<AvailableUpdate | undefined>;
  relaunch(): Promise<void>;
}

/** What the native check answers for a newer release. */
interface NativeRelease {
  version: string;
  date?: string | null;
  body?: string | null;
}

/** The native download's events, in order, over the channel the call names. */
export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface DownloadProgress {
  size: number | undefined;
  received: number;
}

export const NO_PROGRESS: DownloadProgress = { size: undefined, received: 0 };

/** The progress after `event`, and the fraction to report (undefined while the size is not known). */
export function nextProgress(
  progress: DownloadProgress,
  event: DownloadEvent,
): { progress: DownloadProgress; fraction: number | undefined } {
  const known = (size: number | undefined): size is number => size !== undefined && size !== 0;
  switch (event.event) {
    case 'Started': {
      const size = event.data?.contentLength ?? undefined;
      return { progress: { ...progress, size }, fraction: known(size) ? 0 : undefined };
    }
    case 'Progress': {
      const received = progress.received + event.data.chunkLength;
      const { size } = progress;
      return { progress: { size, received }, fraction: known(size) ? Math.min(received / size, 1) : undefined };
    }
    case 'Finished':
      return { progress, fraction: 1 };
  }
}

let channelCount = 0;

async function downloadRelease(version: string, onFraction: (fraction: number | undefined) => void): Promise<void> {
  channelCount += 1;
  const channel = `updater-download-${channelCount}-${Date.now()}`;
  let progress = NO_PROGRESS;
  const stop = await listen<DownloadEvent>(channel, (event) => {
    const next = nextProgress(progress, event);
    progress = next.progress;
    onFraction(next.fraction);
  });
  try {
    await invoke('plugin:updater|download_and_install', { version, onEvent: channel });
  } finally {
    stop();
  }
}

export const desktopUpdateClient: UpdateClient = {
  supported: true,
  currentVersion: () => invoke<string>('plugin:app|version'),
  async check() {
    const release = await invoke<NativeRelease | null>('plugin:updater|check', {});
    if (!release) return undefined;
    return {
      version: release.version,
      notes: (release.body ?? '').trim(),
      date: release.date ?? undefined,
      downloadAndInstall: (onFraction) => downloadRelease(release.version, onFraction),
    };
  },
  async relaunch() {
    await invoke('plugin:process|restart');
  },
};

export const BROWSER_VERSION = '0.0.0-browser';

export const browserUpdateClient: UpdateClient = {
  supported: false,
  currentVersion: async () => BROWSER_VERSION,
  check: async () => undefined,
  relaunch: async () => undefined,
};

export function defaultUpdateClient(): UpdateClient {
  return isDesktopShell() ? desktopUpdateClient : browserUpdateClient;
}
