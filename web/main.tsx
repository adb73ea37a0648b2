// The page's entry: the shell starts the page with the writing screen as its root.
import { startPage } from './shell/bootstrap';
import { DesktopApp } from './workspace/app/DesktopApp';

startPage(DesktopApp);
