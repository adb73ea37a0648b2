// The account dialog: who this computer is connected as and disconnecting, or connecting with a
// code confirmed in the browser.
import { useEffect, useState } from 'react';
import { ModalDialog } from '../shell/ModalDialog';
import { SERVICE_HOST } from '../shell/serviceOrigin';
import { serviceText } from '../sync/serviceText';
import { BROWSER_FAILED_TEXT, accountErrorMessage } from './accountText';
import type { AccountView } from './useAccount';
import './account.css';

export interface AccountDialogProps {
  open: boolean;
  onClose: () => void;
  account: AccountView;
}

const TITLE_ID = 'desktop-account-title';

const INVITATION =
  'Connect to sync drafts between this app and your Quorvallen account. Your browser opens so you can sign in the way you usually do and approve this computer. Nothing is sent until you do.';

/** The sentence and the main button of every phase but waiting. */
const PHASE_TEXT = {
  idle: { sentence: INVITATION, label: 'Connect in browser' },
  starting: { sentence: INVITATION, label: 'Opening your browser…' },
  denied: { sentence: 'Connecting was cancelled on the website.', label: 'Get a new code' },
  expired: { sentence: 'That code ran out before it was used.', label: 'Get a new code' },
} as const;

/** "Code B C D F G H J K": read letter by letter. */
export function codeLabel(code: string): string {
  return `Code ${[...code].join(' ')}`;
}

function withoutScheme(uri: string): string {
  return uri.replace(/^https?:\/\//i, '');
}

export function AccountDialog({ open, onClose, account }: AccountDialogProps) {
  const [copied, setCopied] = useState(false);
  const { clearError } = account;

  useEffect(() => {
    if (!open) return;
    setCopied(false);
    clearError();
  }, [open, clearError]);

  const phase = account.connect.phase;
  const close = () => {
    if (phase === 'starting' || phase === 'waiting') account.cancelConnect();
    onClose();
  };

  const errorLine = account.error ? (
    <p role="alert" className="account-dialog__alert">
      {accountErrorMessage(account.error)}
    </p>
  ) : null;

  if (account.status) {
    const email = account.status.email;
    return (
      <ModalDialog
        open={open}
        onClose={close}
        titleId={TITLE_ID}
        title="Quorvallen account"
        subtitle={email ?? 'Connected'}
        closeLabel="Close"
      >
        <p className="account-dialog__text">
          This computer is connected as <strong>{email ? serviceText(email) : 'your account'}</strong>.
        </p>
        <p className="account-dialog__text">
          {`Disconnecting stops this computer syncing with Quorvallen. Your scripts stay on this computer and everything else keeps working. You can also disconnect it from Settings › Connected computers on ${SERVICE_HOST}.`}
        </p>
        {errorLine}
        <div className="account-dialog__buttons">
          <button
            type="button"
            className="account-dialog__button"
            disabled={account.busy}
            onClick={() => {
              void account.signOut().then((done) => {
                if (done) onClose();
              });
            }}
          >
            Disconnect
          </button>
        </div>
      </ModalDialog>
    );
  }

  const connect = account.connect;
  let body;
  if (connect.phase === 'waiting') {
    const code = connect.code;
    body = (
      <>
        <p className="account-dialog__text">Finish in your browser. Check the site shows the same code.</p>
        <div className="account-dialog__code-box">
          <div className="account-dialog__code" aria-label={codeLabel(code.userCode)}>
            {code.userCode}
          </div>
          <p className="account-dialog__waiting" aria-live="polite">
            {`Waiting for you to connect on ${SERVICE_HOST}…`}
          </p>
        </div>
        {account.browserFailed ? (
          <p role="alert" className="account-dialog__alert">
            {BROWSER_FAILED_TEXT}
          </p>
        ) : null}
        {errorLine}
        <div className="account-dialog__buttons">
          <button type="button" className="account-dialog__button" onClick={account.openLinkAgain}>
            Open the page again
          </button>
          <button
            type="button"
            className="account-dialog__button"
            onClick={() => {
              Promise.resolve()
                .then(() => navigator.clipboard.writeText(code.verificationUriComplete))
                .then(
                  () => setCopied(true),
                  () => undefined,
                );
            }}
          >
            {copied ? 'Copied' : 'Copy link'}
          </button>
          <button type="button" className="account-dialog__button" onClick={account.cancelConnect}>
            Cancel
          </button>
        </div>
        <p className="account-dialog__text">
          On another computer or phone? Go to {withoutScheme(code.verificationUri)} and type the code.
        </p>
      </>
    );
  } else {
    const { sentence, label } = PHASE_TEXT[connect.phase];
    body = (
      <>
        <p className="account-dialog__text">{sentence}</p>
        {errorLine}
        <div className="account-dialog__buttons">
          <button
            type="button"
            className="account-dialog__button account-dialog__button--main"
            disabled={connect.phase === 'starting'}
            onClick={() => {
              setCopied(false);
              account.startConnect();
            }}
          >
            {label}
          </button>
        </div>
      </>
    );
  }

  return (
    <ModalDialog
      open={open}
      onClose={close}
      titleId={TITLE_ID}
      title="Connect to Quorvallen"
      subtitle="Optional. Everything here works without an account."
      closeLabel="Close"
    >
      {body}
    </ModalDialog>
  );
}
