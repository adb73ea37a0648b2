// The page's entry, kept small: it asks for what the page opens with first of all, then loads the
// writing screen (a chunk of its own, parsed while the answers travel) and starts it with them.
import { defaultFileCommands } from './document/fileCommands';
import { startPage } from './shell/bootstrap';
import { loadEarlyFaces } from './shell/earlyFaces';
import { askLaunchAhead } from './workspace/app/launchAhead';

const ahead = askLaunchAhead(defaultFileCommands());
// The editor's faces load while the screen does, so its first lines need not wait for them.
loadEarlyFaces();

void startPage(async () => {
  const screen = import('./workspace/app/writingScreen');
  // The first render takes the last script if it came while the screen loaded. A later answer
  // (a long script takes a while to read and pass over) reaches the launch, so the window paints first.
  const [{ mountWritingScreen }, opened] = await Promise.all([screen, ahead.openedAhead(screen)]);
  return mountWritingScreen(ahead.commands, opened);
});
