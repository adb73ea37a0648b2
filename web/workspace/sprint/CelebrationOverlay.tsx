import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { overlayHost } from './pageEnvironment';

/** A layer over the whole window that never takes the pointer and is hidden from assistive technology. */
export function CelebrationOverlay({ children, className = '' }: { children: ReactNode; className?: string }) {
  return createPortal(
    <div className={`sprint-celebration-overlay ${className}`.trim()} aria-hidden="true">
      {children}
    </div>,
    overlayHost(),
  );
}
