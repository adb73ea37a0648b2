// Web and mail links never load inside the program's window: they go to the default browser.
import { invoke, isDesktopShell } from './bridge';
import { SERVICE_ORIGIN } from './serviceOrigin';

const TAKEN_PROTOCOLS = new Set(['http:', 'https:', 'mailto:']);

export const OPEN_LINK_FAILED = 'desktop: could not open link';

/**
 * The address a link's href stands for. Relative forms are pages of the service's site, never of
 * the program itself. Throws on an href that is no address even relative to the site.
 */
export function resolveLinkAddress(href: string): URL {
  return new URL(href, SERVICE_ORIGIN);
}

/** Opens an address in the system's default program for its scheme. */
export function openExternalAddress(address: string): void {
  if (isDesktopShell()) {
    invoke('plugin:opener|open_url', { url: address }).catch((error: unknown) => {
      console.warn(OPEN_LINK_FAILED, error);
    });
    return;
  }
  window.open(address, '_blank', 'noopener');
}

function linkOf(target: EventTarget | null): HTMLAnchorElement | null {
  if (!(target instanceof Element)) return null;
  return target.closest<HTMLAnchorElement>('a[href]');
}

function onLinkClick(event: Event): void {
  if (event.defaultPrevented) return;
  if (!(event instanceof MouseEvent) || event.button !== 0) return;
  const link = linkOf(event.target);
  if (!link) return;
  // As written, so a relative href is read against the service, not the page's own address.
  const href = link.getAttribute('href') ?? '';
  if (href === '' || href.startsWith('#')) return;
  const address = resolveLinkAddress(href);
  if (!TAKEN_PROTOCOLS.has(address.protocol)) return;
  event.preventDefault();
  openExternalAddress(address.href);
}

/**
 * Takes every primary click on a web or mail link, in the capture phase so that it runs before
 * the page's own handlers, and hands the address to the default browser.
 */
export function interceptExternalLinks(node: EventTarget = document): void {
  node.addEventListener('click', onLinkClick, { capture: true });
}
