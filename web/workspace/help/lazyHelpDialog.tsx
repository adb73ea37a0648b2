// The help dialog, loaded the first time a topic is asked for.
import { lazyPart, loadFailedDialog } from '../../shell/lazyPart';
import type { HelpDialogProps } from './HelpDialog';

export const LazyHelpDialog = lazyPart<HelpDialogProps>(
  () => import('./HelpDialog').then((part) => part.HelpDialog),
  {
    what: 'Help',
    wanted: (props) => props.topic !== null,
    failed: (message, props, forget) =>
      loadFailedDialog(message, () => {
        forget();
        props.onClose();
      }),
  },
);
