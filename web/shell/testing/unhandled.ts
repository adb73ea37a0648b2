// Collects unhandled promise rejections during a test: some failures are meant to surface that way.
export interface RejectionCapture {
  readonly reasons: unknown[];
  restore(): void;
}

export function captureUnhandledRejections(): RejectionCapture {
  const reasons: unknown[] = [];
  const saved = process.listeners('unhandledRejection');
  process.removeAllListeners('unhandledRejection');
  const onRejection = (reason: unknown) => {
    reasons.push(reason);
  };
  process.on('unhandledRejection', onRejection);
  return {
    reasons,
    restore() {
      process.off('unhandledRejection', onRejection);
      for (const listener of saved) process.on('unhandledRejection', listener);
    },
  };
}
