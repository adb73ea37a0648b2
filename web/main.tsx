// The page's entry, kept small: it asks for what the page opens with first of all, then loads the
// writing screen (a chunk of its own, parsed while the answers travel) and starts it with them.
import { defaultFileCommands } from './document/fileCommands';
import { startPage } from './shell/bootstrap';
import { askLaunchAhead } from './workspace/app/launchAhead';

/** How long the first render waits for the last script before it starts without it. */
const OPENED_WAIT_MS = 2000;

const ahead = askLaunchAhead(defaultFileCommands());

void startPage(async () => {
  const [screen, opened] = await Promise.all([
    import('./workspace/app/writingScreen'),
    ahead.openedAhead(OPENED_WAIT_MS),
  ]);
  return screen.mountWritingScreen(ahead.commands, opened);
});
