// What the editor benchmark pages share: a preference store in memory and a host for an editor.

const memoryStore = new Map<string, string>();

export const store = {
  read: (key: string) => memoryStore.get(key) ?? null,
  write: (key: string, value: string) => void memoryStore.set(key, value),
};

/** A full-height host styled as the program's editor shell. */
export function container(): HTMLElement {
  const host = document.createElement('div');
  host.className = 'writer-cm6-shell writer-fountain-theme';
  host.style.height = '100vh';
  host.style.width = '900px';
  document.getElementById('editors')?.append(host);
  return host;
}

export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
