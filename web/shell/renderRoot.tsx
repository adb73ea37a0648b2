// The page's React root: the screen under StrictMode.
import { StrictMode, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';

export function renderRoot(element: HTMLElement, App: ComponentType): Root {
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  return root;
}
