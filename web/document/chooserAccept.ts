// The accept list the import input hands the platform's file chooser. The desktop engine passes
// its chooser only the MIME types of the list, never the extensions, so each extension is followed
// by a type that names it; Fountain and Final Draft have no registered type and use the program's
// own, which the native chooser knows.

const CHOOSER_TYPES: Readonly<Record<string, string>> = {
  '.fountain': 'text/x-fountain',
  '.fdx': 'application/x-fdx',
  '.pdf': 'application/pdf',
  '.docx': 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  '.txt': 'text/plain',
};

/** The list as given, then the type of each extension the import knows that the list lacks. */
export function chooserAccept(accept: string): string {
  const tokens = accept
    .split(',')
    .map((token) => token.trim())
    .filter((token) => token !== '');
  const types: string[] = [];
  for (const token of tokens) {
    const type = CHOOSER_TYPES[token.toLowerCase()];
    if (type !== undefined && !tokens.includes(type) && !types.includes(type)) types.push(type);
  }
  return [...tokens, ...types].join(',');
}
