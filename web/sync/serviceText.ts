// Texts the service gives (draft titles, device labels, the account's email) as they are set inside
// the program's own sentences. The service is not trusted to keep to words: a direction override
// would turn the rest of a sentence around, a control character would hide text or break a line,
// and a title of thousands of letters would push the sentence's own words out of sight.

// Embeddings, overrides and isolates reach past the text that holds them; the marks (LRM, RLM, ALM)
// do not and stay.
const REACHING_DIRECTION = /[\u202A-\u202E\u2066-\u2069]/g;
const LINE_BREAKS = /[\t\n\v\f\r\u0085\u2028\u2029]+/g;
// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u001F\u007F-\u009F]/g;

/** The longest service text shown in a sentence, in characters; a longer one ends in "…". */
export const SERVICE_TEXT_LIMIT = 200;

export function serviceText(text: string): string {
  const shown = text.replace(LINE_BREAKS, ' ').replace(CONTROLS, '').replace(REACHING_DIRECTION, '').trim();
  if (shown.length <= SERVICE_TEXT_LIMIT) return shown;
  const letters = Array.from(shown);
  return letters.length <= SERVICE_TEXT_LIMIT ? shown : `${letters.slice(0, SERVICE_TEXT_LIMIT - 1).join('')}…`;
}
