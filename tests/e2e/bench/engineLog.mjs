// Reading the page engine's collection log (JSC_logGC=1), for the benchmark tools that trace.

/**
 * The engine's collections from its log (JSC_logGC=1), each as [what, startAtMs, endAtMs] on the wall
 * clock of the log's arrival, with its pauses of the page's thread ("p") and its whole cycle.
 */
export function engineCollections(log) {
  let text = '';
  const starts = [];
  for (const { text: piece, at } of log) {
    starts.push([text.length, at]);
    text += piece;
  }
  const timeAt = (offset) => starts.findLast(([from]) => from <= offset)?.[1] ?? 0;
  const found = [];
  const pattern = /\[GC<(0x[0-9a-f]+)>: START (\S+) (\d+)kb => (\w+?)Collection[\s\S]*?=> (\d+)kb, p=([\d.]+)ms[\s\S]*?cycle ([\d.]+)ms END\]/g;
  for (const m of text.matchAll(pattern)) {
    const what = `${m[4]} ${m[2]} ${Math.round(m[3] / 1024)}→${Math.round(m[5] / 1024)} MB, pauses ${m[6]} ms, cycle ${m[7]} ms, heap ${m[1].slice(-5)}`;
    found.push([what, timeAt(m.index), timeAt(m.index + m[0].length - 1)]);
  }
  return found;
}
