// The page's start asks for what it opens with before its first render, in the order the launch
// asks (an unsaved copy first, the last script only when there is none), so the answers are
// waiting by the time the launch runs after that render.
import type { FileCommands } from '../../document/fileCommands';
import type { Recovery, ReopenResult } from '../../document/records';

/** `commands` whose first `readRecovery` and `reopenLast` take the answers asked for ahead. */
export function askLaunchAhead(commands: FileCommands): FileCommands {
  let recovery: Promise<Recovery | null> | null = commands.readRecovery();
  // No copy to offer (or none readable): the launch goes straight on to the last script.
  let reopen: Promise<ReopenResult | null> | null = recovery.then(
    (copy) => (copy === null ? commands.reopenLast() : null),
    () => commands.reopenLast(),
  );
  // Asked for ahead, the answers may never be taken: a failure then goes unheard, not unhandled.
  recovery.catch(() => undefined);
  reopen.catch(() => undefined);
  return {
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
  };
}
