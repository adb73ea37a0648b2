// Keys and clicks held by the first screen become the script's text only when the editor takes
// them: until then a close or quit cannot see them as unsaved, so it waits for the hand-over.

let pending: Promise<boolean> = Promise.resolve(false);

/** A hand-over is under way; `done` resolves true when it typed held keys or clicks into the editor. */
export function handingOver(done: Promise<boolean>): void {
  pending = done;
}

/** Resolves once no hand-over is under way: true when the last one typed held keys or clicks in. */
export function handedOver(): Promise<boolean> {
  return pending;
}
