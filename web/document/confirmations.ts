// The three questions the document asks the writer, as native message dialogs.
import { invoke } from '../shell/bridge';
import type { Recovery } from './records';

export type MessageKind = 'info' | 'warning' | 'error';

export interface Confirmation {
  title: string;
  kind: MessageKind;
  text: string;
  confirmLabel: string;
  refuseLabel: string;
}

export function discardConfirmation(message: string): Confirmation {
  return {
    title: 'Unsaved changes',
    kind: 'warning',
    text: message,
    confirmLabel: 'Discard changes',
    refuseLabel: 'Keep editing',
  };
}

export function overwriteConfirmation(name: string): Confirmation {
  return {
    title: 'File changed on disk',
    kind: 'warning',
    text: `\u201c${name}\u201d was changed by another program since you opened it. Replace it with your version?`,
    confirmLabel: 'Replace with mine',
    refuseLabel: 'Keep both for now',
  };
}

export function recoverConfirmation(recovery: Recovery): Confirmation {
  const script = recovery.name ? `\u201c${recovery.name}\u201d` : 'a new script';
  const kept = new Date(recovery.savedAtMs).toLocaleString();
  return {
    title: 'Recover unsaved changes',
    kind: 'info',
    text: `Quorvallen Writer closed with unsaved changes to ${script} (last kept ${kept}). Recover them?`,
    confirmLabel: 'Recover',
    refuseLabel: 'Discard',
  };
}

/**
 * Shows the question and answers whether the writer pressed the confirming button. The native
 * dialog answers true for it; an answer naming the button's label counts the same. Closing the
 * dialog any other way is a no.
 */
export async function askNative(question: Confirmation): Promise<boolean> {
  const answer = await invoke<unknown>('plugin:dialog|message', {
    message: question.text,
    title: question.title,
    kind: question.kind,
    okLabel: question.confirmLabel,
    cancelLabel: question.refuseLabel,
  });
  return answer === true || answer === question.confirmLabel;
}
