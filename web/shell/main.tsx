import { startPage } from './bootstrap';
import { ShellPlaceholder } from './ShellPlaceholder';

startPage(ShellPlaceholder);
