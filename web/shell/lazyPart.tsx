// Parts of the page that its first paint does not need (dialogs, the sprint timer) come from chunks
// of their own, loaded the first time they are wanted. A chunk that fails to load tells the writer
// so, in the part's place, and the next time the part is wanted it is loaded again.
import { Component, createElement, lazy, Suspense, useEffect, useState, type ComponentType, type FunctionComponent, type ReactNode } from 'react';
import { ModalDialog } from './ModalDialog';

/** What the writer reads when a part of the page did not load. */
export function partLoadFailure(what: string): string {
  return `${what} could not be loaded. Try again; if it keeps failing, restart Quorvallen Writer.`;
}

/** A chunk that did not load, told apart from a failure inside the part once loaded. */
export class PartLoadError extends Error {
  constructor(readonly what: string, cause: unknown) {
    super(partLoadFailure(what), { cause });
    this.name = 'PartLoadError';
  }
}

export interface PartUse<P> {
  /** The writer reads "`what` could not be loaded…". */
  what: string;
  /** Whether the part is wanted yet; once loaded it stays rendered, so it keeps its own state. */
  wanted: (props: P) => boolean;
  /** Loaded only once the page has painted its first frame, so the chunk stays off the way to it. */
  afterFirstPaint?: boolean;
  /** Shown while the chunk loads; nothing unless given. */
  loading?: (props: P) => ReactNode;
  /** Shown when the chunk did not load; `forget` drops the failure, so the next want loads again. */
  failed: (message: string, props: P, forget: () => void) => ReactNode;
}

interface BoundaryProps {
  children: ReactNode;
  failed: (error: PartLoadError) => ReactNode;
}

class LoadBoundary extends Component<BoundaryProps, { error: unknown }> {
  state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown): { error: unknown } {
    return { error };
  }

  render(): ReactNode {
    const { error } = this.state;
    if (error === null) return this.props.children;
    // A fault inside the loaded part is not a load failure: it goes on up as before.
    if (!(error instanceof PartLoadError)) throw error;
    return this.props.failed(error);
  }
}

/** Whether a frame has been painted since the first render; always true when not `waiting`. */
function usePainted(waiting: boolean): boolean {
  const [painted, setPainted] = useState(!waiting);
  useEffect(() => {
    if (painted) return undefined;
    // A task queued from the frame's callback runs after that frame is painted.
    let task = 0;
    const frame = requestAnimationFrame(() => {
      task = window.setTimeout(() => setPainted(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(task);
    };
  }, [painted]);
  return painted;
}

/** `load`'s component behind a chunk of its own, rendered once `use.wanted` says so. */
export function lazyPart<P extends object>(
  load: () => Promise<ComponentType<P>>,
  use: PartUse<P>,
): ComponentType<P> {
  const fresh = () =>
    lazy(async () => {
      try {
        return { default: await load() };
      } catch (cause) {
        console.error(`page: ${use.what} did not load`, cause);
        throw new PartLoadError(use.what, cause);
      }
    });
  let Loaded = fresh();

  function LazyPart(props: P) {
    const [attempt, setAttempt] = useState(0);
    const [used, setUsed] = useState(false);
    const painted = usePainted(use.afterFirstPaint === true);
    const wanted = use.wanted(props);
    if (wanted && painted && !used) setUsed(true);
    // Kept off the first paint, a wanted part's place is still in it, so nothing moves when it loads.
    if (!used) return wanted && !painted ? (use.loading?.(props) ?? null) : null;
    const forget = () => {
      Loaded = fresh();
      setUsed(false);
      setAttempt((n) => n + 1);
    };
    return (
      <LoadBoundary key={attempt} failed={(error) => use.failed(error.message, props, forget)}>
        <Suspense fallback={use.loading?.(props) ?? null}>
          {/* The lazy component takes the very props of the one it loads. */}
          {createElement(Loaded as unknown as FunctionComponent<P>, props)}
        </Suspense>
      </LoadBoundary>
    );
  }
  LazyPart.displayName = `LazyPart(${use.what})`;
  return LazyPart;
}

/** A dialog part that did not load: the dialog's place says so, and closing it closes the dialog. */
export function loadFailedDialog(message: string, onClose: () => void): ReactNode {
  return (
    <ModalDialog open title="Not loaded" onClose={onClose} titleId="part-load-failed-title" closeLabel="Close">
      <p role="alert">{message}</p>
    </ModalDialog>
  );
}

/** How a dialog with `open` and `onClose` is loaded: when first opened, a failure shown as a dialog. */
export function dialogUse<P extends { open: boolean; onClose: () => void }>(what: string): PartUse<P> {
  return {
    what,
    wanted: (props) => props.open,
    failed: (message, props, forget) =>
      loadFailedDialog(message, () => {
        forget();
        props.onClose();
      }),
  };
}
