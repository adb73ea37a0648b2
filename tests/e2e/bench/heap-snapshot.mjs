// Reads heap snapshots written by page-heap.mjs (or a browser's tools):
//   node tests/e2e/bench/heap-snapshot.mjs diff BEFORE AFTER [rows]
//     what grew from one snapshot to the other, by constructor (strings as one), by size
//   node tests/e2e/bench/heap-snapshot.mjs strings BEFORE AFTER [rows]
//     which string values grew in number (the texts a kept object holds tell what it is)
//   node tests/e2e/bench/heap-snapshot.mjs paths SNAPSHOT PREFIX [count] [every]
//     for objects whose "type:name" starts with PREFIX (e.g. "object:TokensToCome"), the shortest
//     path from the collector's roots that keeps each alive (every `every`-th match, `count` of them)
//   node tests/e2e/bench/heap-snapshot.mjs retained SNAPSHOT [rows] [depth]
//     what the heap holds at one moment: the objects that alone keep the most alive (their retained
//     size, through the dominator tree of strong edges), each with the path to it, down to `depth`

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
  const firstEdge = firstEdges(heap);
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

/** Each node's first edge's offset, and the edges' end, so a node's edges are firstEdge[i]..firstEdge[i + 1]. */
function firstEdges(heap) {
  const { nodes, edges, nodeWidth, edgeWidth, at } = heap;
  const total = nodes.length / nodeWidth;
  const firstEdge = new Uint32Array(total + 1);
  for (let i = 0, e = 0; i < total; i++) {
    firstEdge[i] = e;
    e += nodes[i * nodeWidth + at.edgeCount] * edgeWidth;
  }
  firstEdge[total] = edges.length;
  return firstEdge;
}

const isStrong = (heap, e, from) => {
  const type = heap.edgeTypes[heap.edges[e + heap.at.edgeType]];
  return type !== 'weak' && (type !== 'shortcut' || from === 0);
};

/**
 * Retained sizes from the dominator tree of the strong edges (the iterative algorithm of Cooper,
 * Harvey and Kennedy over a reverse post-order from the root), and the objects retaining most.
 */
function retained(heap, rows, depth) {
  const { nodes, edges, nodeWidth, edgeWidth, at } = heap;
  const total = nodes.length / nodeWidth;
  const firstEdge = firstEdges(heap);
  // Post-order by an explicit stack.
  const order = new Int32Array(total).fill(-1);
  const postOrder = [];
  const seen = new Uint8Array(total);
  const stack = [0];
  const cursor = new Uint32Array(total);
  seen[0] = 1;
  for (let i = 0; i < total; i++) cursor[i] = firstEdge[i];
  while (stack.length > 0) {
    const node = stack[stack.length - 1];
    let pushed = false;
    while (cursor[node] < firstEdge[node + 1]) {
      const e = cursor[node];
      cursor[node] += edgeWidth;
      if (!isStrong(heap, e, node)) continue;
      const to = edges[e + at.to] / nodeWidth;
      if (seen[to]) continue;
      seen[to] = 1;
      stack.push(to);
      pushed = true;
      break;
    }
    if (!pushed) {
      order[node] = postOrder.length;
      postOrder.push(node);
      stack.pop();
    }
  }
  // Predecessors over strong edges, among reached nodes.
  const predCount = new Uint32Array(total + 1);
  for (let from = 0; from < total; from++) {
    if (order[from] < 0) continue;
    for (let e = firstEdge[from]; e < firstEdge[from + 1]; e += edgeWidth) {
      if (isStrong(heap, e, from)) predCount[edges[e + at.to] / nodeWidth + 1] += 1;
    }
  }
  for (let i = 0; i < total; i++) predCount[i + 1] += predCount[i];
  const preds = new Int32Array(predCount[total]);
  const fill = predCount.slice(0, total);
  for (let from = 0; from < total; from++) {
    if (order[from] < 0) continue;
    for (let e = firstEdge[from]; e < firstEdge[from + 1]; e += edgeWidth) {
      if (isStrong(heap, e, from)) preds[fill[edges[e + at.to] / nodeWidth]++] = from;
    }
  }
  const dominator = new Int32Array(total).fill(-1);
  dominator[0] = 0;
  const intersect = (a, b) => {
    while (a !== b) {
      while (order[a] < order[b]) a = dominator[a];
      while (order[b] < order[a]) b = dominator[b];
    }
    return a;
  };
  for (let changed = true; changed; ) {
    changed = false;
    for (let k = postOrder.length - 1; k >= 0; k--) {
      const node = postOrder[k];
      if (node === 0) continue;
      let chosen = -1;
      for (let p = predCount[node]; p < predCount[node + 1]; p++) {
        const pred = preds[p];
        if (dominator[pred] < 0) continue;
        chosen = chosen < 0 ? pred : intersect(pred, chosen);
      }
      if (chosen >= 0 && dominator[node] !== chosen) {
        dominator[node] = chosen;
        changed = true;
      }
    }
  }
  const size = new Float64Array(total);
  for (const node of postOrder) size[node] += nodes[node * nodeWidth + at.size];
  for (const node of postOrder) if (node !== 0) size[dominator[node]] += size[node];
  console.log(`${(size[0] / 1024).toFixed(0)} KB reached from the roots`);
  // The tree from the root down, the largest children first, to `depth`.
  const children = new Map();
  for (const node of postOrder) {
    if (node === 0) continue;
    const list = children.get(dominator[node]) ?? [];
    list.push(node);
    children.set(dominator[node], list);
  }
  const show = (node, level) => {
    const list = (children.get(node) ?? []).sort((a, b) => size[b] - size[a]).slice(0, rows);
    for (const child of list) {
      if (size[child] < 64 * 1024) continue;
      console.log(`${'  '.repeat(level)}${`${(size[child] / 1024).toFixed(0)} KB`.padStart(9)}  ${nodeLabel(heap, child)}`);
      if (level + 1 < depth) show(child, level + 1);
    }
  };
  show(0, 0);
}

const [command, ...rest] = process.argv.slice(2);
if (command === 'diff') printGrowth(byKind(load(rest[0]), constructorOf), byKind(load(rest[1]), constructorOf), Number(rest[2] ?? 40), 'size');
else if (command === 'strings') printGrowth(byKind(load(rest[0]), stringValueOf), byKind(load(rest[1]), stringValueOf), Number(rest[2] ?? 40), 'count');
else if (command === 'paths') shortestPaths(load(rest[0]), rest[1], Number(rest[2] ?? 5), Number(rest[3] ?? 1));
else if (command === 'retained') retained(load(rest[0]), Number(rest[1] ?? 12), Number(rest[2] ?? 6));
else console.log('usage: heap-snapshot.mjs diff BEFORE AFTER [rows] | strings BEFORE AFTER [rows] | paths SNAPSHOT PREFIX [count] [every] | retained SNAPSHOT [rows] [depth]');
