import { startPage } from './bootstrap';
import { DesktopApp } from '../workspace/app/DesktopApp';

startPage(DesktopApp);
