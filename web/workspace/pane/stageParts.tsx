// The pane's building blocks: a layer of the stage and a rail's toggle button.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

/** A layer of the stage; hidden layers stay mounted but cannot be reached, by pointer or keyboard. */
export function StageLayer({
  visible,
  className,
  children,
}: {
  visible: boolean;
  className: string;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    // Inert, so a key pressed while reading can never reach the hidden editor.
    if (visible) element.removeAttribute('inert');
    else element.setAttribute('inert', '');
  }, [visible]);
  return (
    <div
      ref={ref}
      className={`writer-pane__layer ${className}${visible ? ' writer-pane__layer--visible' : ''}`}
      aria-hidden={visible ? undefined : true}
    >
      {children}
    </div>
  );
}

export function RailSwitch({
  label,
  accessibleLabel,
  pressed,
  onClick,
}: {
  label: string;
  accessibleLabel: string;
  pressed: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="writer-pane__tool"
      aria-pressed={pressed}
      aria-label={accessibleLabel}
      onClick={onClick}
    >
      {label}
    </button>
  );
}
