// The page's one way to the native account commands, and the browser form that answers when the
// page runs outside the desktop shell.
import { invoke, isDesktopShell } from '../shell/bridge';
import type { CommandError } from '../sync/records';

export interface AccountStatus {
  userId: string;
  email: string | null;
}

export interface ConnectStart {
  userCode: string;
  verificationUri: string;
  verificationUriComplete: string;
  opened: boolean;
  /** Seconds until the code runs out. */
  expiresIn: number;
  /** Seconds between polls. */
  interval: number;
}

export type ConnectPoll =
  | { state: 'pending' }
  | { state: 'slowDown' }
  | { state: 'denied' }
  | { state: 'expired' }
  | { state: 'connected'; account: AccountStatus };

export interface AccountClient {
  status(): Promise<AccountStatus | null>;
  connectStart(): Promise<ConnectStart>;
  connectPoll(): Promise<ConnectPoll>;
  connectCancel(): Promise<AccountStatus | null>;
  openLink(): Promise<void>;
  signOut(): Promise<void>;
}

export const desktopAccountClient: AccountClient = {
  status: () => invoke('account_status'),
  connectStart: () => invoke('account_connect_start'),
  connectPoll: () => invoke('account_connect_poll'),
  connectCancel: () => invoke('account_connect_cancel'),
  openLink: async () => {
    await invoke<null>('account_open_link');
  },
  signOut: async () => {
    await invoke<null>('account_sign_out');
  },
};

export const browserAccountClient: AccountClient = {
  status: async () => null,
  connectStart: () => {
    const error: CommandError = { kind: 'server', message: 'Connecting needs the installed app.', reference: null };
    return Promise.reject(error);
  },
  connectPoll: async () => ({ state: 'expired' }),
  connectCancel: async () => null,
  openLink: async () => undefined,
  signOut: async () => undefined,
};

export function defaultAccountClient(): AccountClient {
  return isDesktopShell() ? desktopAccountClient : browserAccountClient;
}
