// The page's start asks for what it opens with before anything else, so the answers travel while
// the writing screen loads. The unsaved copy and the last script are asked at once, not one after
// the other; the launch's order still holds, as the last script's answer counts only once it is
// known there is no copy to offer (with one, the launch asks for the last script again if the
// writer turns the copy down). When the answer is the last script, the first render can take it.
import type { FileCommands } from '../../document/fileCommands';
import type { OpenedFile, Recovery, ReopenResult } from '../../document/records';

// A longer script is not handed to the first render, which would build the editor's text in one
// block; the launch takes it and builds the text a slice at a time.
export const OPENED_AHEAD_MAX_CHARS = 512 * 1024;
/**
 * How long the first render waits, once the screen has loaded, for a last script still on its
 * way. The answer often lands just after the screen (both wait on the page's busy main thread), and
 * the editor then has its text at the first render instead of a render and a launch later.
 */
export const OPENED_AHEAD_GRACE_MS = 200;

export interface LaunchAhead {
  /** The commands whose first `readRecovery` and `reopenLast` take the answers asked for ahead. */
  commands: FileCommands;
  /**
   * The last script when it is what the launch opens (no unsaved copy, the script read), taken
   * from the launch for the first render; null otherwise, or when the answer has not come by
   * `OPENED_AHEAD_GRACE_MS` after `until` comes in (at once if it fails), or when it is longer than
   * `OPENED_AHEAD_MAX_CHARS` (the launch then takes the answers as they come).
   */
  openedAhead(until: Promise<unknown>): Promise<OpenedFile | null>;
  /**
   * The last script as soon as its answer is here, when it is what the launch opens; null when the
   * launch has an unsaved copy to offer, no script, a notice or an error instead. Nothing is taken
   * from the launch: this is for the first screen to show.
   */
  lastScript(): Promise<OpenedFile | null>;
}

export function askLaunchAhead(commands: FileCommands): LaunchAhead {
  let recovery: Promise<Recovery | null> | null = commands.readRecovery();
  const lastScriptAnswer = commands.reopenLast();
  // No copy to offer (or none readable): the launch goes straight on to the last script.
  let reopen: Promise<ReopenResult | null> | null = recovery.then(
    (copy) => (copy === null ? lastScriptAnswer : null),
    () => lastScriptAnswer,
  );
  // Asked for ahead, the answers may never be taken: a failure then goes unheard, not unhandled.
  recovery.catch(() => undefined);
  lastScriptAnswer.catch(() => undefined);
  reopen.catch(() => undefined);
  const askedReopen = reopen;
  const opened = (reopened: ReopenResult | null): OpenedFile | null => {
    if (reopened?.kind !== 'opened') return null;
    const { path, name, contents, modifiedMs } = reopened;
    return { path, name, contents, modifiedMs };
  };

  return {
    commands: {
      ...commands,
      readRecovery: () => {
        const ahead = recovery ?? commands.readRecovery();
        recovery = null;
        return ahead;
      },
      reopenLast: () => {
        const ahead = reopen;
        reopen = null;
        if (ahead === null) return commands.reopenLast();
        return ahead.then((answer) => answer ?? commands.reopenLast());
      },
    },
    lastScript: () => askedReopen.then(opened, () => null),
    openedAhead: (until) => {
      const answer = askedReopen.then(opened, () => null);
      const late = until.then(
        () => new Promise<null>((resolve) => setTimeout(() => resolve(null), OPENED_AHEAD_GRACE_MS)),
        () => null,
      );
      return Promise.race([answer, late]).then((reopened) => {
        if (reopened === null || reopen !== askedReopen) return null;
        if (reopened.contents.length > OPENED_AHEAD_MAX_CHARS) return null;
        // Taken here, the launch neither asks again nor loads it a second time.
        recovery = null;
        reopen = null;
        return reopened;
      });
    },
  };
}
