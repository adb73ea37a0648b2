// The writing screen as the page starts it: the root component with the launch's answers asked ahead.
import type { OpenedFile } from '../../document/records';
import type { FileCommands } from '../../document/fileCommands';
import { renderRoot } from '../../shell/renderRoot';
import { DesktopApp } from './DesktopApp';

export function mountWritingScreen(fileCommands: FileCommands, openedAhead: OpenedFile | null) {
  return (element: HTMLElement): void => {
    renderRoot(element, function WritingScreen() {
      return <DesktopApp fileCommands={fileCommands} openedAhead={openedAhead} />;
    });
  };
}
