// The page's start: link and drop interception first, then log forwarding, then the screen, which
// comes from a chunk of its own so that the entry's first work does not wait for it to be parsed.
import { refuseStrayDrops } from './drops';
import { interceptExternalLinks } from './links';
import { forwardConsoleToLog } from './logForwarding';

export const ROOT_MISSING = 'desktop: #root is missing from index.html';
export const START_FAILED = 'Quorvallen Writer could not start: part of its page did not load. Restart the program.';

/** Puts the screen into #root; a start that fails says so in the window and in the log. */
export type ScreenMount = (root: HTMLElement) => void;

export async function startPage(loadScreen: () => Promise<ScreenMount>, doc: Document = document): Promise<void> {
  interceptExternalLinks(doc);
  refuseStrayDrops(doc);
  forwardConsoleToLog();
  const element = doc.getElementById('root');
  if (!element) throw new Error(ROOT_MISSING);
  try {
    const mount = await loadScreen();
    mount(element);
  } catch (error) {
    console.error('page: the writing screen did not start', error);
    const message = doc.createElement('p');
    message.setAttribute('role', 'alert');
    message.className = 'page-start-failed';
    message.textContent = START_FAILED;
    element.replaceChildren(message);
  }
}
