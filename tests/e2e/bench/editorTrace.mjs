// What the trace benchmarks run in the page to see inside a stretch: the editor's own work, the
// page's tasks and every frame gap, timed from the call on. `instrumentEditor()` is run once per
// timed action through `program.execute` (it answers the page's time origin); `COLLECT_TRACE` ends
// the watch and answers what was seen.

/**
 * The page script that wraps, once per page, the editor's transaction, state slots, view plugins,
 * update listeners and event handlers, the view's update and measure, the page's timers and frames,
 * its messages to workers and the clipboard, each call pushed as [name, start, end]; the text's
 * changes as [start, end]; and every gap between two frames over 40 ms. With `textReads` the text's
 * own reads that can cover the whole script are timed too (each call wrapped: slower).
 */
export function instrumentEditor({ textReads = false } = {}) {
  return `
  const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
  const trace = (window.__qwTrace ??= { spans: [], gaps: [], changes: [], installed: false });
  const label = (fn) => fn.name || String(fn).slice(0, 60).replace(/\\s+/g, ' ');
  const timed = (name, fn) => function (...args) {
    const start = performance.now();
    try { return fn.apply(this, args); } finally { trace.spans.push([name, start, performance.now()]); }
  };
  if (!trace.installed) {
    trace.installed = true;
    const statePrototype = Object.getPrototypeOf(view.state);
    statePrototype.update = timed('state.update (transaction)', statePrototype.update);
    statePrototype.applyTransaction = timed('state.applyTransaction (fields)', statePrototype.applyTransaction);
    // When the text changed: the first and last pieces of a replace-all.
    const dispatch = timed('view.dispatch', view.dispatch);
    view.dispatch = function (...args) {
      const before = view.state.doc;
      const start = performance.now();
      try { return dispatch.apply(this, args); } finally { if (view.state.doc !== before) trace.changes.push([start, performance.now()]); }
    };
    view.update = timed('view.update', view.update);
    view.measure = timed('view.measure', view.measure);
    const setTimeoutBefore = window.setTimeout;
    window.setTimeout = function (fn, ...rest) {
      return typeof fn === 'function' ? setTimeoutBefore(timed('timer ' + label(fn), fn), ...rest) : setTimeoutBefore(fn, ...rest);
    };
    const rafBefore = window.requestAnimationFrame;
    window.requestAnimationFrame = function (fn) { return rafBefore(timed('frame ' + label(fn), fn)); };
    Worker.prototype.postMessage = timed('worker.postMessage', Worker.prototype.postMessage);
    MessagePort.prototype.postMessage = timed('port.postMessage', MessagePort.prototype.postMessage);
    DataTransfer.prototype.setData = timed('clipboard setData', DataTransfer.prototype.setData);
    DataTransfer.prototype.getData = timed('clipboard getData', DataTransfer.prototype.getData);
    // Each state slot (a field, or a facet computed from others), each view plugin and update
    // listener; most plugins are anonymous classes, so their fields tell them apart.
    const shape = (value) => value === null || typeof value !== 'object' ? typeof value
      : (value.constructor?.name ?? '') + '{' + Object.keys(value).slice(0, 5).join(',') + '}';
    view.state.config.dynamicSlots.forEach((slot, i) => {
      if (slot && typeof slot.update === 'function') slot.update = timed('slot ' + i + ' ' + shape(view.state.values[i]), slot.update);
    });
    view.plugins.forEach((plugin, i) => {
      if (plugin.value && typeof plugin.value.update === 'function') plugin.value.update = timed('plugin ' + i + ' ' + shape(plugin.value), plugin.value.update);
    });
    const listeners = view.state.facet(view.constructor.updateListener);
    for (let i = 0; i < listeners.length; i++) listeners[i] = timed('listener ' + label(listeners[i]), listeners[i]);
    // The editor's own handlers of the page's events (copy, cut, keys), by event.
    const handlers = view.inputState.handlers;
    for (const type of Object.keys(handlers)) {
      for (const kind of ['handlers', 'observers']) {
        const list = handlers[type][kind];
        for (let i = 0; i < list.length; i++) list[i] = timed(type + ' ' + kind.slice(0, -1) + ' ' + label(list[i]), list[i]);
      }
    }
    if (${Boolean(textReads)}) {
      const doc = view.state.doc;
      for (const proto of new Set([Object.getPrototypeOf(doc), Object.getPrototypeOf(Object.getPrototypeOf(doc))])) {
        for (const name of ['eq', 'sliceString', 'toString', 'slice', 'replace', 'append']) {
          if (Object.prototype.hasOwnProperty.call(proto, name)) proto[name] = timed('text.' + name, proto[name]);
        }
      }
    }
  }
  trace.spans = [];
  trace.gaps = [];
  trace.changes = [];
  trace.start = performance.now();
  let last = performance.now();
  trace.longest = 0;
  const frame = () => {
    const now = performance.now();
    if (now - last > 40) trace.gaps.push([last, now]);
    trace.longest = Math.max(trace.longest, now - last);
    last = now;
    if (!trace.stop) requestAnimationFrame(frame);
  };
  trace.stop = false;
  requestAnimationFrame(frame);
  return performance.timeOrigin;`;
}

/** Ends the watch; answers the longest gap, the gaps, the start, the click (if one set it), the text's changes and the spans of 1 ms or longer. */
export const COLLECT_TRACE = `
  const trace = window.__qwTrace;
  trace.stop = true;
  return { longest: trace.longest, gaps: trace.gaps, start: trace.start, clickAt: trace.clickAt, changes: trace.changes,
    spans: trace.spans.filter(([, s, e]) => e - s >= 1) };`;
