// The frame of every dialog of the page: a dimmed layer over the window, a panel with a title and
// a close button, Escape and Tab handled only by the topmost dialog.
import { useEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import './page.css';
import './modalDialog.css';
import { useLatest } from './useLatest';

export interface ModalDialogProps {
  open: boolean;
  title: ReactNode;
  subtitle?: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  titleId?: string;
  closeLabel?: string;
}

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
]
  .map((selector) => `${selector}:not([hidden])`)
  .join(', ');

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE));
}

/** The panel of the dialog added last to the document is the one on top. */
function isTopmost(panel: HTMLElement): boolean {
  const dialogs = panel.ownerDocument.querySelectorAll('[role="dialog"][aria-modal="true"]');
  return dialogs[dialogs.length - 1] === panel;
}

export function ModalDialog({
  open,
  title,
  subtitle,
  footer,
  onClose,
  children,
  titleId = 'help-modal-title',
  closeLabel = 'Close help',
}: ModalDialogProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const latestClose = useLatest(onClose);
  // A press that began inside the panel and ended on the backdrop (a text selection dragged out)
  // is no click on the backdrop.
  const pressedBackdrop = useRef(false);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const panel = panelRef.current;
      if (!panel || !isTopmost(panel)) return;
      if (event.key === 'Escape') {
        event.stopPropagation();
        latestClose.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const focusable = focusableIn(panel);
      if (focusable.length === 0) {
        event.preventDefault();
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = panel.ownerDocument.activeElement;
      let target: HTMLElement | null = null;
      if (!(active instanceof Node) || !panel.contains(active)) target = event.shiftKey ? last : first;
      else if (!event.shiftKey && active === last) target = first;
      else if (event.shiftKey && active === first) target = last;
      if (target) {
        event.preventDefault();
        target.focus();
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);

  if (!open) return null;

  const onBackdropDown = (event: MouseEvent<HTMLDivElement>) => {
    pressedBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdropClick = (event: MouseEvent<HTMLDivElement>) => {
    const fromBackdrop = pressedBackdrop.current;
    pressedBackdrop.current = false;
    if (event.target === event.currentTarget && fromBackdrop) onClose();
  };

  return (
    <div className="writer-modal" onMouseDown={onBackdropDown} onClick={onBackdropClick}>
      <div ref={panelRef} role="dialog" aria-modal="true" aria-labelledby={titleId} className="writer-modal__panel">
        <div className="writer-modal__head">
          <div className="writer-modal__titles">
            <h2 id={titleId} className="writer-modal__title">
              {title}
            </h2>
            {subtitle ? <p className="writer-modal__subtitle">{subtitle}</p> : null}
          </div>
          <button type="button" className="writer-modal__close" aria-label={closeLabel} onClick={onClose}>
            <span aria-hidden="true">×</span>
          </button>
        </div>
        <div className="writer-modal__body">{children}</div>
        {footer ? <div className="writer-modal__footer">{footer}</div> : null}
      </div>
    </div>
  );
}
