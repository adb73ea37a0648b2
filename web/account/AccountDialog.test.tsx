import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AccountDialog } from './AccountDialog';
import { accountErrorMessage, accountMenuLabel, toAccountError } from './accountText';
import type { AccountView, ConnectPhase } from './useAccount';

afterEach(cleanup);

describe('account sentences', () => {
  it.each([
    [{ kind: 'throttled', message: 'Too many attempts.', retryAfter: 30 }, 'Too many attempts. You can try again in 1 minute.'],
    [{ kind: 'throttled', message: 'Too many attempts.', retryAfter: 61 }, 'Too many attempts. You can try again in 2 minutes.'],
    [{ kind: 'throttled', message: 'Too many attempts.', retryAfter: 0 }, 'Too many attempts. You can try again in 1 minute.'],
    [{ kind: 'server', message: 'Failed.', reference: '0123456789abcdef' }, 'Failed. (Reference 01234567)'],
    [{ kind: 'server', message: 'Failed.', reference: '' }, 'Failed.'],
    [{ kind: 'server', message: 'Failed.' }, 'Failed.'],
    [{ kind: 'offline', message: 'x' }, "Can't reach Quorvallen. Check your connection."],
    [{ kind: 'keychain', message: 'locked' }, "This computer's keychain would not store the connection: locked"],
    [{ kind: 'cancelled', message: 'Connecting was cancelled.' }, 'Connecting was cancelled.'],
    [{ kind: 'missing', message: 'x' }, null],
  ])('%j reads as %j', (error, sentence) => {
    expect(accountErrorMessage(error)).toBe(sentence);
  });

  it('turns anything thrown into an account error', () => {
    expect(toAccountError('plain')).toEqual({ kind: 'server', message: 'plain', reference: null });
    expect(toAccountError({ kind: 'offline' })).toEqual({ kind: 'server', message: '[object Object]', reference: null });
  });

  it.each([
    [null, true, 'Quorvallen account…'],
    [{ userId: 'u', email: 'a@b.c' }, false, 'Connected as a@b.c…'],
    [{ userId: 'u', email: null }, false, 'Connected to Quorvallen…'],
    [null, false, 'Connect to Quorvallen…'],
  ])('menu label for %j (unknown %s)', (status, unknown, label) => {
    expect(accountMenuLabel(status, unknown)).toBe(label);
  });
});

function view(change: Partial<AccountView> = {}): AccountView {
  return {
    status: null,
    checking: false,
    unknown: false,
    connect: { phase: 'idle' },
    busy: false,
    error: null,
    browserFailed: false,
    startConnect: vi.fn(),
    cancelConnect: vi.fn(),
    openLinkAgain: vi.fn(),
    refresh: vi.fn(async () => undefined),
    signOut: vi.fn(async () => true),
    clearError: vi.fn(),
    ...change,
  };
}

const WAITING: ConnectPhase = {
  phase: 'waiting',
  code: {
    userCode: 'BCDFGHJK',
    verificationUri: 'https://quorvallen.com/link',
    verificationUriComplete: 'https://quorvallen.com/link?code=BCDFGHJK',
    opened: false,
    expiresIn: 600,
    interval: 5,
  },
};

describe('AccountDialog', () => {
  it('shows the code letter by letter, the browser note, and cancels the link when closed while waiting', () => {
    const onClose = vi.fn();
    const account = view({ connect: WAITING, browserFailed: true });
    render(<AccountDialog open onClose={onClose} account={account} />);
    expect(screen.getByLabelText('Code B C D F G H J K')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't open your browser. Go to quorvallen.com/link and type the code.");
    expect(screen.getByText('On another computer or phone? Go to quorvallen.com/link and type the code.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(account.cancelConnect).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ phase: 'idle' }, 'Connect in browser', 'Connect to sync drafts between this app and your Quorvallen account. Your browser opens so you can sign in the way you usually do and approve this computer. Nothing is sent until you do.'],
    [{ phase: 'denied' }, 'Get a new code', 'Connecting was cancelled on the website.'],
    [{ phase: 'expired' }, 'Get a new code', 'That code ran out before it was used.'],
  ] as const)('in phase %j offers %s and closes without cancelling', (connect, button, sentence) => {
    const onClose = vi.fn();
    const account = view({ connect });
    render(<AccountDialog open onClose={onClose} account={account} />);
    expect(screen.getByText(sentence)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(account.startConnect).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(account.cancelConnect).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });

  it('keeps the dialog open with the keychain sentence when disconnecting fails', async () => {
    const onClose = vi.fn();
    const account = view({
      status: { userId: 'u', email: 'writer@example.com' },
      signOut: vi.fn(async () => false),
      error: { kind: 'keychain', message: 'The keyring is locked.' },
    });
    render(<AccountDialog open onClose={onClose} account={account} />);
    expect(screen.getByRole('heading').textContent).toBe('Quorvallen account');
    expect(screen.getByRole('alert').textContent).toBe(
      "This computer's keychain would not store the connection: The keyring is locked.",
    );
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await Promise.resolve();
    await Promise.resolve();
    expect(account.signOut).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });
});
