// Reads heap snapshots written by page-heap.mjs (or a browser's tools):
//   node tests/e2e/bench/heap-snapshot.mjs diff BEFORE AFTER [rows]
//     what grew from one snapshot to the other, by constructor (strings as one), by size
//   node tests/e2e/bench/heap-snapshot.mjs strings BEFORE AFTER [rows]
//     which string values grew in number (the texts a kept object holds tell what it is)
//   node tests/e2e/bench/heap-snapshot.mjs paths SNAPSHOT PREFIX [count] [every]
//     for objects whose "type:name" starts with PREFIX (e.g. "object:TokensToCome"), the shortest
//     path from the collector's roots that keeps each alive (every `every`-th match, `count` of them)

import { readFileSync } from 'node:fs';

function load(file) {
  const snapshot = JSON.parse(readFileSync(file, 'utf8'));
  const meta = snapshot.snapshot.meta;
  const nodeFields = meta.node_fields;
  const edgeFields = meta.edge_fields;
  return {
    nodes: snapshot.nodes,
    edges: snapshot.edges,
    strings: snapshot.strings,
    nodeTypes: meta.node_types[0],
    edgeTypes: meta.edge_types[0],
    nodeWidth: nodeFields.length,
    edgeWidth: edgeFields.length,
    at: {
      type: nodeFields.indexOf('type'),
      name: nodeFields.indexOf('name'),
      id: nodeFields.indexOf('id'),
      size: nodeFields.indexOf('self_size'),
      edgeCount: nodeFields.indexOf('edge_count'),
      edgeType: edgeFields.indexOf('type'),
      edgeName: edgeFields.indexOf('name_or_index'),
      to: edgeFields.indexOf('to_node'),
    },
  };
}

const STRING_TYPES = new Set(['string', 'concatenated string', 'sliced string']);

function nodeLabel(heap, index) {
  const { nodes, strings, nodeTypes, nodeWidth, at } = heap;
  const type = nodeTypes[nodes[index * nodeWidth + at.type]];
  let name = strings[nodes[index * nodeWidth + at.name]];
  if (type === 'string') name = JSON.stringify(name.slice(0, 50));
  return `${type}:${name.slice(0, 70)}@${nodes[index * nodeWidth + at.id]}`;
}

function byKind(heap, kindOf) {
  const { nodes, strings, nodeTypes, nodeWidth, at } = heap;
  const kinds = new Map();
  for (let i = 0; i < nodes.length; i += nodeWidth) {
    const kind = kindOf(nodeTypes[nodes[i + at.type]], strings[nodes[i + at.name]]);
    if (kind === null) continue;
    const entry = kinds.get(kind) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += nodes[i + at.size];
    kinds.set(kind, entry);
  }
  return kinds;
}

function printGrowth(before, after, rows, order) {
  const grown = [];
  for (const [kind, entry] of after) {
    const was = before.get(kind) ?? { count: 0, size: 0 };
    grown.push({ kind, count: entry.count - was.count, size: entry.size - was.size });
  }
  grown.sort((a, b) => b[order] - a[order]);
  for (const row of grown.slice(0, rows)) console.log(`${String(row.count).padStart(8)} ${`${(row.size / 1024).toFixed(0)} KB`.padStart(9)}  ${row.kind}`);
}

const constructorOf = (type, name) => (STRING_TYPES.has(type) ? '(string)' : type === 'code' ? '(code)' : `${type}:${name.slice(0, 80)}`);
const stringValueOf = (type, name) => (STRING_TYPES.has(type) ? name.slice(0, 50) : null);

function shortestPaths(heap, prefix, count, every) {
  const { nodes, edges, strings, edgeTypes, nodeWidth, edgeWidth, at } = heap;
  const total = nodes.length / nodeWidth;
  const firstEdge = new Uint32Array(total + 1);
  for (let i = 0, e = 0; i < total; i++) {
    firstEdge[i] = e;
    e += nodes[i * nodeWidth + at.edgeCount] * edgeWidth;
  }
  firstEdge[total] = edges.length;
  // Breadth first from the root over strong edges: each object's first finder is on a shortest path.
  const parent = new Int32Array(total).fill(-1);
  const parentEdge = new Int32Array(total).fill(-1);
  parent[0] = 0;
  const queue = [0];
  for (let head = 0; head < queue.length; head++) {
    const from = queue[head];
    for (let e = firstEdge[from]; e < firstEdge[from + 1]; e += edgeWidth) {
      const type = edgeTypes[edges[e + at.edgeType]];
      if (type === 'weak' || (type === 'shortcut' && from !== 0)) continue;
      const to = edges[e + at.to] / nodeWidth;
      if (parent[to] >= 0) continue;
      parent[to] = from;
      parentEdge[to] = e;
      queue.push(to);
    }
  }
  const edgeLabel = (e) => {
    const type = edgeTypes[edges[e + at.edgeType]];
    if (type === 'element' || type === 'hidden') return `[${edges[e + at.edgeName]}]`;
    return `${type === 'property' ? '' : `${type}:`}${strings[edges[e + at.edgeName]]}`;
  };
  let matched = 0;
  let shown = 0;
  for (let i = 0; i < total && shown < count; i++) {
    if (!nodeLabel(heap, i).startsWith(prefix) || matched++ % every !== 0) continue;
    shown += 1;
    const steps = [];
    for (let at2 = i; at2 !== 0 && parent[at2] >= 0; at2 = parent[at2]) steps.push(`${edgeLabel(parentEdge[at2])} → ${nodeLabel(heap, at2)}`);
    console.log(parent[i] < 0 ? `${nodeLabel(heap, i)}: not reached from the roots` : `${steps.length} steps:\n  ${steps.reverse().join('\n  ')}\n`);
  }
}

const [command, ...rest] = process.argv.slice(2);
if (command === 'diff') printGrowth(byKind(load(rest[0]), constructorOf), byKind(load(rest[1]), constructorOf), Number(rest[2] ?? 40), 'size');
else if (command === 'strings') printGrowth(byKind(load(rest[0]), stringValueOf), byKind(load(rest[1]), stringValueOf), Number(rest[2] ?? 40), 'count');
else if (command === 'paths') shortestPaths(load(rest[0]), rest[1], Number(rest[2] ?? 5), Number(rest[3] ?? 1));
else console.log('usage: heap-snapshot.mjs diff BEFORE AFTER [rows] | strings BEFORE AFTER [rows] | paths SNAPSHOT PREFIX [count] [every]');
