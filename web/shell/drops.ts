// What a drag may leave in the window: text where text is typed, nothing else. A file dropped on
// the editor would be read in as text (a Final Draft file's markup, a 16 MB file in one go); a
// link dropped anywhere else would send the window to its address, and the program's own or a
// blank one would pass the navigation guard and take the writer's page away.

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest('input, textarea, [contenteditable]');
  if (!field) return false;
  if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) return !field.readOnly && !field.disabled;
  // The nearest setting decides: a part of the editor marked "false" is not text.
  return field.getAttribute('contenteditable') !== 'false';
}

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

/** Whether a drag over `target` may drop there: text into a text field only, never files. */
export function acceptsDrop(event: DragEvent): boolean {
  return !carriesFiles(event) && isTextField(event.target);
}

function refuse(event: DragEvent): void {
  if (acceptsDrop(event)) return;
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
