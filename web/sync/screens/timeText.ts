// Times shown to the writer, in the writer's own locale and time zone unless a caller pins them.

export interface TimeFormat {
  locale?: string;
  timeZone?: string;
}

function parse(time: string | number | Date | null | undefined): Date | null {
  if (time === null || time === undefined) return null;
  const date = time instanceof Date ? time : new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
}

function dayOf(date: Date, format: TimeFormat): string {
  return new Intl.DateTimeFormat('en-US', {
    timeZone: format.timeZone,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).format(date);
}

/** "3:07 PM" today, "Mar 4, 3:07 PM" on another day; null when there is no readable time. */
export function formatSyncedAt(
  time: string | number | null | undefined,
  now: number | Date,
  format: TimeFormat = {},
): string | null {
  const date = parse(time);
  if (!date) return null;
  const clock = new Intl.DateTimeFormat(format.locale, {
    timeZone: format.timeZone,
    hour: 'numeric',
    minute: '2-digit',
  }).format(date);
  if (dayOf(date, format) === dayOf(new Date(now), format)) return clock;
  const day = new Intl.DateTimeFormat(format.locale, {
    timeZone: format.timeZone,
    month: 'short',
    day: 'numeric',
  }).format(date);
  return `${day}, ${clock}`;
}

/** When a draft or file changed, in the platform's usual date and time form. */
export function formatWhen(time: string | number | null | undefined, format: TimeFormat = {}): string {
  if (time === null || time === undefined || time === '') return 'an unknown time';
  const date = parse(time);
  if (!date) return String(time);
  return date.toLocaleString(format.locale, format.timeZone ? { timeZone: format.timeZone } : undefined);
}
