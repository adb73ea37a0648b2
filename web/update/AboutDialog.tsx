// The About screen: product name, running version, what the program is, the update settings and
// the credit line.
import { useEffect, useState } from 'react';
import { ModalDialog } from '../shell/ModalDialog';
import { SERVICE_HOST, SERVICE_ORIGIN } from '../shell/serviceOrigin';
import type { UpdateClient } from './updateClient';
import { RELEASE_HOST } from './updateStatus';
import './about.css';

export const PUBLISHER_CREDIT = {
  name: 'Quorvallen Studio',
  person: 'Ines Marlow',
  href: 'https://quorvallen.studio/?utm_source=quorvallen-writer',
} as const;

export const ABOUT_SERVICE_LINK = `${SERVICE_ORIGIN}/for/writer?utm_source=quorvallen-writer`;

export const ABOUT_TEXT =
  'Write screenplays in Fountain, on this computer, with no account. A free Quorvallen account adds sync and sharing, and never takes anything away.';
export const BROWSER_UPDATES_TEXT = 'This is the browser build; updates come with the installed app.';
export const UPDATES_TEXT = `The app checks ${RELEASE_HOST} for a newer version once a day. The check sends the app version, your operating system and CPU type, and nothing else. Nothing is downloaded until you choose Restart to update.`;

export interface UpdatesSectionProps {
  autoCheck: boolean;
  onAutoCheckChange: (value: boolean) => void;
  onCheckNow: () => void;
}

export function UpdatesSection({ autoCheck, onAutoCheckChange, onCheckNow }: UpdatesSectionProps) {
  return (
    <>
      <p>{UPDATES_TEXT}</p>
      <label className="writer-about__switch">
        <input type="checkbox" checked={autoCheck} onChange={(event) => onAutoCheckChange(event.target.checked)} />
        Check for updates automatically
      </label>
      <button type="button" className="writer-about__check" onClick={onCheckNow}>
        Check now
      </button>
    </>
  );
}

export interface AboutDialogProps {
  open: boolean;
  onClose: () => void;
  client: UpdateClient;
  autoCheck: boolean;
  onAutoCheckChange: (value: boolean) => void;
  onCheckNow: () => void;
}

export function AboutDialog({ open, onClose, client, autoCheck, onAutoCheckChange, onCheckNow }: AboutDialogProps) {
  const [version, setVersion] = useState('');

  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    client.currentVersion().then(
      (answer) => current && setVersion(answer),
      () => current && setVersion('unknown'),
    );
    return () => {
      current = false;
    };
  }, [open, client]);

  const checkNow = () => {
    onClose();
    onCheckNow();
  };

  const footer = (
    <p className="writer-about__credit">
      Published by{' '}
      <a href={PUBLISHER_CREDIT.href} target="_blank" rel="noreferrer noopener">
        {PUBLISHER_CREDIT.name}
      </a>{' '}
      ({PUBLISHER_CREDIT.person}).{' '}
      <a href={ABOUT_SERVICE_LINK} target="_blank" rel="noreferrer noopener">
        {SERVICE_HOST}
      </a>
    </p>
  );

  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-about-title"
      title="Quorvallen Writer"
      subtitle={version ? `Version ${version}` : 'Version…'}
      footer={footer}
    >
      <div className="writer-about">
        <p>{ABOUT_TEXT}</p>
        <section className="writer-about__updates" aria-labelledby="desktop-about-updates">
          <h3 id="desktop-about-updates" className="writer-about__heading">
            Updates
          </h3>
          {client.supported ? (
            <UpdatesSection autoCheck={autoCheck} onAutoCheckChange={onAutoCheckChange} onCheckNow={checkNow} />
          ) : (
            <p>{BROWSER_UPDATES_TEXT}</p>
          )}
        </section>
      </div>
    </ModalDialog>
  );
}
