// The page's entry: the shell starts the page with the writing screen as its root, the answers
// for what it opens with already asked for.
import { defaultFileCommands } from './document/fileCommands';
import { startPage } from './shell/bootstrap';
import { DesktopApp } from './workspace/app/DesktopApp';
import { askLaunchAhead } from './workspace/app/launchAhead';

const fileCommands = askLaunchAhead(defaultFileCommands());

function WritingScreen() {
  return <DesktopApp fileCommands={fileCommands} />;
}

startPage(WritingScreen);
