// The page's entry, kept small: it asks for what the page opens with first of all, draws the last
// script's first screen as soon as the script is here (keys typed meanwhile are held for the
// editor), then fetches and runs the writing screen (a chunk of its own) and starts it with the
// answers.
import { defaultFileCommands } from './document/fileCommands';
import { startPage } from './shell/bootstrap';
import { loadEarlyFaces } from './shell/earlyFaces';
import { askLaunchAhead } from './workspace/app/launchAhead';
import { startFirstScreen } from './workspace/app/firstScreenStart';

const ahead = askLaunchAhead(defaultFileCommands());
// The editor's faces load while the screen does, so its first lines need not wait for them.
loadEarlyFaces();
const first = startFirstScreen(ahead.lastScript());

void startPage(async () => {
  await first.settled;
  const screen = import('./workspace/app/writingScreen');
  // The first render takes the last script if it came while the screen loaded. A later answer
  // (a long script takes a while to read and pass over) reaches the launch, so the window paints first.
  try {
    const [{ mountWritingScreen }, opened] = await Promise.all([screen, ahead.openedAhead(screen)]);
    return mountWritingScreen(ahead.commands, opened, first.take());
  } catch (error) {
    first.abandon();
    throw error;
  }
});
