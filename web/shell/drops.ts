// What a drag may leave in the window: text or a file's text where text is typed, nothing
// elsewhere. Left to the engine, a link or file dropped anywhere else sends the window to its
// address; the program's own or a blank one would take the writer's page away.

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest('input, textarea, [contenteditable]');
  if (!field) return false;
  if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) return !field.readOnly && !field.disabled;
  // The nearest setting decides: a part of the editor marked "false" is not text.
  return field.getAttribute('contenteditable') !== 'false';
}

function refuse(event: DragEvent): void {
  if (isTextField(event.target)) return;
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
