#!/usr/bin/env node
// Lists which folders of the page import which, and fails when two folders reach each other
// through imports (a cycle means some import points up).
// Usage: node scripts/web-imports.mjs [--depth N]   (N folder levels under web/, 1 by default)
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const depthFlag = process.argv.indexOf('--depth');
const depth = depthFlag >= 0 ? Number(process.argv[depthFlag + 1]) : 1;
const SKIPPED = new Set(['node_modules', 'dist']);
const SOURCE = /\.(ts|tsx|mts|js|mjs|jsx)$/;
// Static imports, re-exports and dynamic imports, each with a relative specifier.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"](\.{1,2}\/[^'"]*)['"]/g;

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (SKIPPED.has(entry.name)) return [];
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE.test(entry.name) ? [path] : [];
  });
}

/** The folder a file belongs to, `depth` levels under web/; files at web/ itself belong to "(root)". */
function folderOf(file) {
  const parts = relative(web, file).split(sep).slice(0, -1);
  return parts.length === 0 ? '(root)' : parts.slice(0, depth).join('/');
}

const edges = new Map(); // "from -> to" -> { count, testOnly }
for (const file of sourceFiles(web)) {
  const from = folderOf(file);
  const isTest = /\.test\.tsx?$|\/testing\//.test(file);
  for (const match of readFileSync(file, 'utf8').matchAll(SPECIFIER)) {
    const target = resolve(dirname(file), match[1]);
    if (!target.startsWith(web + sep)) continue;
    const to = folderOf(target);
    if (to === from) continue;
    const key = `${from} -> ${to}`;
    const edge = edges.get(key) ?? { from, to, count: 0, testOnly: true };
    edge.count += 1;
    edge.testOnly &&= isTest;
    edges.set(key, edge);
  }
}

const folders = [...new Set([...edges.values()].flatMap((e) => [e.from, e.to]))].sort();
const out = new Map(folders.map((f) => [f, [...edges.values()].filter((e) => e.from === f).map((e) => e.to)]));

for (const folder of folders) {
  const targets = [...edges.values()]
    .filter((e) => e.from === folder)
    .sort((a, b) => a.to.localeCompare(b.to))
    .map((e) => `${e.to} (${e.count}${e.testOnly ? ', tests only' : ''})`);
  console.log(`${folder} imports: ${targets.length ? targets.join(', ') : 'nothing'}`);
}

// Layers from the bottom: a folder's layer is one above the highest folder it imports.
const layer = new Map();
const visiting = new Set();
const cycles = [];
function layerOf(folder, path) {
  if (layer.has(folder)) return layer.get(folder);
  if (visiting.has(folder)) {
    cycles.push([...path.slice(path.indexOf(folder)), folder].join(' -> '));
    return 0;
  }
  visiting.add(folder);
  const below = out.get(folder).map((to) => layerOf(to, [...path, folder]));
  visiting.delete(folder);
  const level = below.length ? Math.max(...below) + 1 : 0;
  layer.set(folder, level);
  return level;
}
folders.forEach((f) => layerOf(f, []));

if (cycles.length > 0) {
  console.log('\nImports that point up (folders that reach each other):');
  for (const cycle of cycles) console.log(`  ${cycle}`);
  process.exit(1);
}
console.log('\nLayers, bottom first (each folder imports only folders in lower layers):');
const levels = Math.max(...layer.values());
for (let level = 0; level <= levels; level += 1) {
  console.log(`  ${level}: ${folders.filter((f) => layer.get(f) === level).join(', ')}`);
}
