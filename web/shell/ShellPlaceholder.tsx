// Stands in for the writing screen until it exists, so the window already closes and quits
// through the guard.
import { useWindowGuard } from './windowGuard';

const idle = () => undefined;
const letGo = async () => true;

export function ShellPlaceholder() {
  useWindowGuard({
    title: 'Untitled',
    isDirty: false,
    confirmClose: letGo,
    onNew: idle,
    onOpen: idle,
    onSave: idle,
    onSaveAs: idle,
  });
  return <main className="app-shell">Quorvallen Writer</main>;
}
