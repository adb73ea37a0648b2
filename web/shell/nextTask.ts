// Long work in steps on the page's thread: each step waits for a task of its own, so the keys and
// frames already queued go first.

/** Resolves in a new task, after what is already queued. */
export const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));
