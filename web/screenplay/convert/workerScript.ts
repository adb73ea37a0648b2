// Workers started from the page's own worker files. The file is fetched (off the page's thread)
// and started from a blob, the only kind of worker the page's policy allows; the page never
// parses the worker's code itself, which for the PDF reader is large.

/** Object addresses of fetched worker files, kept for the page's life; a failed fetch is tried again. */
const scripts = new Map<string, Promise<string>>();

async function fetchScript(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Worker file request failed: HTTP ${response.status}`);
  return URL.createObjectURL(new Blob([await response.blob()], { type: 'text/javascript' }));
}

export function startWorkerFrom(url: string, name: string): Promise<Worker> {
  let script = scripts.get(url);
  if (!script) {
    script = fetchScript(url);
    scripts.set(url, script);
    script.catch(() => scripts.delete(url));
  }
  return script.then((address) => new Worker(address, { name }));
}
