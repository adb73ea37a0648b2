// Inside the desktop program the page's warnings and errors go to the native log as well.
import { invoke, isDesktopShell } from './bridge';

/** The native log's levels, by number. The page sends only these two. */
export const LOG_LEVEL_WARN = 4;
export const LOG_LEVEL_ERROR = 5;

const UNPRINTABLE = '[unprintable]';
const STACK_LINES_KEPT = 3;

function formatError(error: Error): string {
  const { name, message, stack } = error;
  const lead = `${name}: ${message}`;
  if (typeof stack !== 'string' || stack === '') return lead;
  const lines = stack.split('\n').filter((line) => line !== '');
  // Some engines' stacks are frames only; without the lead the message would never be logged.
  const told = message !== '' ? stack.includes(message) : stack.includes(String(name));
  if (told) return lines.slice(0, STACK_LINES_KEPT).join(' | ');
  const heading = message !== '' ? lead : String(name);
  return [heading, ...lines.slice(0, STACK_LINES_KEPT - 1)].join(' | ');
}

function formatValue(value: unknown): string {
  try {
    if (value instanceof Error) return formatError(value);
    if (typeof value === 'string') return value;
    let json: string | undefined;
    try {
      json = JSON.stringify(value);
    } catch {
      json = undefined;
    }
    return json === undefined ? String(value) : json;
  } catch {
    return UNPRINTABLE;
  }
}

/** One line of text for the arguments of one console call (or a single rejection reason). */
export function formatLogArguments(values: readonly unknown[]): string {
  return values.map(formatValue).join(' ');
}

function writeNativeLog(level: number, message: string): void {
  // A failing log must stay silent: a word on the console would come straight back here.
  invoke('plugin:log|log', { level, message }).catch(() => undefined);
}

interface PolicyViolation {
  blockedURI?: string;
  effectiveDirective?: string;
  sourceFile?: string | null;
  lineNumber?: number;
}

function describeViolation(event: PolicyViolation): string {
  const blocked = event.blockedURI ? event.blockedURI : 'inline';
  const source = event.sourceFile ?? 'unknown';
  return `csp: blocked ${blocked} by ${event.effectiveDirective} (${source}:${event.lineNumber})`;
}

/**
 * From now on, console warnings and errors, uncaught errors, unhandled rejections and
 * security-policy violations also become native log lines. Does nothing outside the desktop
 * shell. Call it once: a second call would send every console line twice.
 */
export function forwardConsoleToLog(target: Console = console, view?: Window): void {
  if (!isDesktopShell()) return;
  const win = view ?? window;
  const ownWarn = target.warn.bind(target);
  const ownError = target.error.bind(target);

  target.warn = (...args: unknown[]) => {
    ownWarn(...args);
    writeNativeLog(LOG_LEVEL_WARN, formatLogArguments(args));
  };
  target.error = (...args: unknown[]) => {
    ownError(...args);
    writeNativeLog(LOG_LEVEL_ERROR, formatLogArguments(args));
  };

  win.addEventListener('error', (event: ErrorEvent) => {
    writeNativeLog(LOG_LEVEL_ERROR, `uncaught: ${event.message} (${event.filename}:${event.lineno})`);
  });
  win.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    writeNativeLog(LOG_LEVEL_ERROR, `unhandled rejection: ${formatLogArguments([event.reason])}`);
  });
  win.addEventListener('securitypolicyviolation', (event: SecurityPolicyViolationEvent) => {
    writeNativeLog(LOG_LEVEL_ERROR, describeViolation(event));
  });
}

export const SHOW_LOG_FAILED = 'desktop: could not show the log';

/** Shows the native log file; rejects with the command's error text when that fails. */
export async function showLog(): Promise<void> {
  await invoke('show_log');
}
