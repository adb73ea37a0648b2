// The About dialog, loaded the first time it opens.
import { dialogUse, lazyPart } from '../shell/lazyPart';
import type { AboutDialogProps } from './AboutDialog';

export const LazyAboutDialog = lazyPart<AboutDialogProps>(
  () => import('./AboutDialog').then((part) => part.AboutDialog),
  dialogUse('The About window'),
);
