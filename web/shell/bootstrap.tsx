// The page's start: link interception first, then log forwarding, then the root component.
import { StrictMode, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { interceptExternalLinks } from './links';
import { forwardConsoleToLog } from './logForwarding';

export const ROOT_MISSING = 'desktop: #root is missing from index.html';

export function startPage(App: ComponentType, doc: Document = document): Root {
  interceptExternalLinks(doc);
  forwardConsoleToLog();
  const element = doc.getElementById('root');
  if (!element) throw new Error(ROOT_MISSING);
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  return root;
}
