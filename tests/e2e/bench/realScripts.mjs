// The real scripts beside the checkout (../shared/real-scripts), put end to end as the speed
// benchmark puts them (no byte order marks, "\n" line breaks), repeated up to a size.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../../..');

export function realScriptsFolder() {
  const folder = ['../shared/real-scripts', '../../shared/real-scripts'].map((p) => path.resolve(root, p)).find(existsSync);
  if (!folder) throw new Error('no real scripts beside the checkout (../shared/real-scripts)');
  return folder;
}

/** The real scripts' Fountain files end to end, repeated while the whole stays within `bytes` (UTF-8). */
export function realScriptOfBytes(bytes, folder = realScriptsFolder()) {
  const once = readdirSync(folder).filter((name) => name.endsWith('.fountain')).sort()
    .map((name) => readFileSync(path.join(folder, name), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n').trimEnd())
    .join('\n\n');
  const parts = [once];
  let size = Buffer.byteLength(once);
  const step = Buffer.byteLength(once) + 2;
  while (size + step + 1 <= bytes) {
    parts.push(once);
    size += step;
  }
  return `${parts.join('\n\n')}\n`;
}
