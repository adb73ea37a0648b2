// Whole numbers and times of day as the page's default locale writes them. The engine's formatters
// map their share of the locale data into the page's process on first use, and keep it for the
// page's life (about 0.8 MB for the header's clock alone). For US English and the C locale, the
// page's usual languages, the text is written here, the same as the formatter's; any other language
// gets the engine's formatter, made when first needed.

/** The page's language, lower-cased; the engine's formatters default to the same one. */
function pageLanguage(): string {
  return (globalThis.navigator?.language ?? '').toLowerCase();
}

// The languages written here, each with whether its counts group thousands. A page started under
// the C locale reports "C", and the engine's formatters then write US English without grouping.
const WRITTEN_HERE: ReadonlyMap<string, { grouped: boolean }> = new Map([
  ['en', { grouped: true }],
  ['en-us', { grouped: true }],
  ['c', { grouped: false }],
  ['posix', { grouped: false }],
]);

function writtenHere(locale: string | undefined) {
  return WRITTEN_HERE.get((locale ?? pageLanguage()).toLowerCase());
}

let numberFormat: Intl.NumberFormat | undefined;

/** A count as the default locale writes it: "1,234" in US English, "1234" under the C locale. */
export function countText(value: number): string {
  const here = writtenHere(undefined);
  if (here && Number.isSafeInteger(value) && !Object.is(value, -0)) {
    const plain = String(Math.abs(value));
    const digits = here.grouped ? plain.replace(/\B(?=(\d{3})+$)/g, ',') : plain;
    return value < 0 ? `-${digits}` : digits;
  }
  numberFormat ??= new Intl.NumberFormat();
  return numberFormat.format(value);
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * Hour and minute, two digits each, in the local time zone: "02:05 PM" in US English. Newer locale
 * data puts a narrow no-break space before AM/PM; the plain space here reads the same.
 */
export function clockText(time: Date, locale?: string): string {
  if (writtenHere(locale)) {
    const hours = time.getHours();
    return `${twoDigits(hours % 12 || 12)}:${twoDigits(time.getMinutes())} ${hours < 12 ? 'AM' : 'PM'}`;
  }
  return time.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
}
