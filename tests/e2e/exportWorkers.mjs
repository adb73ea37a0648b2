// Counts the export workers the page starts and how many are alive at once, as the page makes and
// ends them, and whether each one's script came as the editor's tokens lent or as text: the export
// checks and the 16 MiB actions benchmark read it after their clicks.

const COUNT_EXPORT_WORKERS = `
  const Real = window.Worker;
  const seen = (window.__qwExportWorkers = { started: 0, live: 0, most: 0, lent: [] });
  window.Worker = class extends Real {
    constructor(url, options) {
      super(url, options);
      if (!/export/.test(options?.name ?? '')) return;
      seen.started++;
      seen.most = Math.max(seen.most, ++seen.live);
      const post = this.postMessage.bind(this);
      this.postMessage = (message, transfer) => {
        if (message?.type === 'run') seen.lent.push(Boolean(message.request?.lent));
        return post(message, transfer);
      };
      const terminate = this.terminate.bind(this);
      let ended = false;
      this.terminate = () => {
        if (!ended) seen.live--;
        ended = true;
        terminate();
      };
    }
  };
  return true;`;

/** Starts counting in the program's page. */
export function countExportWorkers(program) {
  return program.execute(COUNT_EXPORT_WORKERS);
}

/** {started, live, most, lent} since counting began; `lent` has one entry a worker sent its work. */
export function exportWorkersSeen(program) {
  return program.execute('return window.__qwExportWorkers');
}
