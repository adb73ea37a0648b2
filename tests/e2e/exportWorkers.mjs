// Counts the export workers the page starts and how many are alive at once, as the page makes and
// ends them: the export clicks check and the 16 MiB actions benchmark read it after their clicks.

const COUNT_EXPORT_WORKERS = `
  const Real = window.Worker;
  const seen = (window.__qwExportWorkers = { started: 0, live: 0, most: 0 });
  window.Worker = class extends Real {
    constructor(url, options) {
      super(url, options);
      if (!/export/.test(options?.name ?? '')) return;
      seen.started++;
      seen.most = Math.max(seen.most, ++seen.live);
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

/** {started, live, most} since counting began. */
export function exportWorkersSeen(program) {
  return program.execute('return window.__qwExportWorkers');
}
