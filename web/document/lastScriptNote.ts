// Tells the native side which script to reopen at the next start: the open file, or none for a new
// script. Failures are ignored; the note only saves the writer a step.
import { sameFields } from './sameFields';

export interface LastScriptInputs {
  path: string | null;
  loadRevision: number;
  launched: boolean;
}

export class LastScriptNote {
  private lastInputs: LastScriptInputs | null = null;
  private noted = false;

  constructor(private readonly setLastScript: (path: string | null) => Promise<void>) {}

  /** Notes the open file when any input changed since the last call. */
  evaluate(inputs: LastScriptInputs): void {
    if (this.lastInputs !== null && sameFields(this.lastInputs, inputs)) return;
    this.lastInputs = inputs;
    if (!inputs.launched) return;
    const first = !this.noted;
    this.noted = true;
    // At the first note a new script leaves the stored last script for the next start.
    if (first && inputs.path === null) return;
    this.setLastScript(inputs.path).catch(() => undefined);
  }
}
