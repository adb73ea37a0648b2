// The account dialog, loaded the first time it opens.
import { dialogUse, lazyPart } from '../shell/lazyPart';
import type { AccountDialogProps } from './AccountDialog';

export const LazyAccountDialog = lazyPart<AccountDialogProps>(
  () => import('./AccountDialog').then((part) => part.AccountDialog),
  dialogUse('The account window'),
);
