// What a drag may leave in the window: text where text is typed (a file only in the editor, which
// judges it), nothing elsewhere. Left to the engine, a link or file dropped anywhere else sends
// the window to its address; the program's own or a blank one would take the writer's page away.

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest('input, textarea, [contenteditable]');
  if (!field) return false;
  if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) return !field.readOnly && !field.disabled;
  // The nearest setting decides: a part of the editor marked "false" is not text.
  return field.getAttribute('contenteditable') !== 'false';
}

function isFormField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

/**
 * Whether a drag carries files: the engine's own mark, or (readable only at the drop) addresses
 * that are all local files, or an address the engine keeps from the page and shows nothing for (a
 * desktop file: the engine would then type its address into the field itself).
 */
function bringsFiles(event: DragEvent): boolean {
  const data = event.dataTransfer;
  if (!data) return false;
  const types = [...(data.types ?? [])];
  if (types.includes('Files')) return true;
  if (event.type !== 'drop' || !types.includes('text/uri-list')) return false;
  const addresses = data
    .getData('text/uri-list')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  if (addresses.length === 0) return data.getData('Text') === '';
  return addresses.every((line) => /^file:/i.test(line));
}

function refuse(event: DragEvent): void {
  // The editor judges a dropped file itself; a form's field takes text and links, never a file.
  if (isTextField(event.target) && !(isFormField(event.target) && bringsFiles(event))) return;
  // Taken by the page, so the engine neither drops nor follows it; "none" shows it will not land.
  event.preventDefault();
  event.stopPropagation();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
}

/** Refuses, before the page's own handlers see them, the drags that would land anywhere but text. */
export function refuseStrayDrops(node: EventTarget = window): void {
  for (const type of ['dragenter', 'dragover', 'drop'] as const) {
    node.addEventListener(type, (event) => refuse(event as DragEvent), { capture: true });
  }
}
