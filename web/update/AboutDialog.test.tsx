import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AboutDialog, ABOUT_SERVICE_LINK, BROWSER_UPDATES_TEXT, PUBLISHER_CREDIT, UPDATES_TEXT } from './AboutDialog';
import { browserUpdateClient, type UpdateClient } from './updateClient';
import { useUpdater } from './useUpdater';
import { deferred } from '../shell/testing/deferred';

function client(currentVersion: () => Promise<string>): UpdateClient {
  return { supported: true, currentVersion: vi.fn(currentVersion), check: vi.fn(async () => undefined), relaunch: vi.fn() };
}

const subtitle = () => document.querySelector('.writer-modal__subtitle')?.textContent;

function About({ open, client: c, onClose = () => undefined, onCheckNow = () => undefined }: {
  open: boolean;
  client: UpdateClient;
  onClose?: () => void;
  onCheckNow?: () => void;
}) {
  return (
    <AboutDialog open={open} onClose={onClose} client={c} autoCheck onAutoCheckChange={() => undefined} onCheckNow={onCheckNow} />
  );
}

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('AboutDialog', () => {
  it('shows Version… until the version arrives, then the version; a failed read shows unknown', async () => {
    const answer = deferred<string>();
    const view = render(<About open client={client(() => answer.promise)} />);
    expect(screen.getByRole('dialog', { name: 'Quorvallen Writer' })).toBeTruthy();
    expect(subtitle()).toBe('Version…');
    await act(async () => answer.resolve('0.2.6'));
    expect(subtitle()).toBe('Version 0.2.6');

    view.rerender(<About open client={client(() => Promise.reject(new Error('gone')))} />);
    await act(async () => undefined);
    expect(subtitle()).toBe('Version unknown');
  });

  it('drops an answer that arrives after closing, and asks again at the next opening', async () => {
    const late = deferred<string>();
    const fake = client(() => late.promise);
    const view = render(<About open client={fake} />);
    view.rerender(<About open={false} client={fake} />);
    await act(async () => late.resolve('9.9.9'));
    (fake.currentVersion as ReturnType<typeof vi.fn>).mockResolvedValue('0.2.6');
    view.rerender(<About open client={fake} />);
    expect(subtitle()).toBe('Version…');
    await act(async () => undefined);
    expect(subtitle()).toBe('Version 0.2.6');
    expect(fake.currentVersion).toHaveBeenCalledTimes(2);
  });

  it('outside the desktop shell holds only the browser sentence', async () => {
    render(<About open client={browserUpdateClient} />);
    await act(async () => undefined);
    expect(subtitle()).toBe('Version 0.0.0-browser');
    expect(screen.getByText(BROWSER_UPDATES_TEXT)).toBeTruthy();
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Check now' })).toBeNull();
  });

  it('credits the publisher and links the service, both opening outside without a referrer', () => {
    render(<About open client={browserUpdateClient} />);
    const publisher = screen.getByRole('link', { name: PUBLISHER_CREDIT.name });
    const service = screen.getByRole('link', { name: 'quorvallen.com' });
    expect(publisher.getAttribute('href')).toBe('https://quorvallen.studio/?utm_source=quorvallen-writer');
    expect(service.getAttribute('href')).toBe(ABOUT_SERVICE_LINK);
    expect(ABOUT_SERVICE_LINK).toBe('https://quorvallen.com/for/writer?utm_source=quorvallen-writer');
    for (const link of [publisher, service]) {
      expect(link.getAttribute('target')).toBe('_blank');
      expect(link.getAttribute('rel')).toContain('noreferrer');
    }
    expect(document.querySelector('.writer-about__credit')?.textContent).toBe(
      `Published by ${PUBLISHER_CREDIT.name} (${PUBLISHER_CREDIT.person}). quorvallen.com`,
    );
  });

  it('Check now closes the dialog before the check starts', () => {
    const order: string[] = [];
    render(
      <About open client={client(async () => '0.2.6')} onClose={() => order.push('close')} onCheckNow={() => order.push('check')} />,
    );
    expect(screen.getByText(UPDATES_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    expect(order).toEqual(['close', 'check']);
  });
});

describe('the switch through the updater', () => {
  function Wired({ c }: { c: UpdateClient }) {
    const updater = useUpdater({ client: c, beforeRestart: async () => true });
    return (
      <AboutDialog
        open
        onClose={() => undefined}
        client={c}
        autoCheck={updater.autoCheck}
        onAutoCheckChange={updater.setAutoCheck}
        onCheckNow={updater.checkNow}
      />
    );
  }

  it('is stored at once each time it changes', () => {
    render(<Wired c={client(async () => '0.2.6')} />);
    const box = screen.getByRole('checkbox', { name: 'Check for updates automatically' }) as HTMLInputElement;
    expect(box.checked).toBe(true);
    fireEvent.click(box);
    expect(box.checked).toBe(false);
    expect(window.localStorage.getItem('quorvallen:writer:update-check')).toBe('false');
    fireEvent.click(box);
    expect(window.localStorage.getItem('quorvallen:writer:update-check')).toBe('true');
  });
});
