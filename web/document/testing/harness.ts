// A document controller over a scripted file service and an editor stand-in, for tests that run
// under fake timers.
import type { EditorHandle, ReplaceDocumentOptions } from '../../editor/editorHandle';
import { NO_HISTORY } from '../../editor/editorHandle';
import { contentString, type TextContent } from '../../screenplay/textSource';
import { DocumentCore } from '../documentCore';
import type { FileRecord } from '../types';
import { createFakeFileCommands, type FakeFileCommands } from './fakeFileCommands';

/** Answers like the editor: a replaced text is reported back as a change. */
export class FakeEditor implements EditorHandle {
  text = '';
  cursor = 0;
  readonly replaced: Array<{ text: string; cursor: number | undefined; options?: ReplaceDocumentOptions }> = [];
  onChange: ((text: string, cursor: number) => void) | null = null;

  replaceDocument(content: TextContent, cursor?: number, options?: ReplaceDocumentOptions): void {
    const text = contentString(content);
    this.replaced.push({ text, cursor, options });
    this.text = text;
    this.cursor = Math.min(Math.max(cursor ?? 0, 0), text.length);
    this.onChange?.(text, this.cursor);
  }

  getCursor(): number {
    return this.cursor;
  }

  setCursor(offset: number): void {
    this.cursor = offset;
  }

  focus(): void {}
  jumpToLine(): void {}
  undo(): void {}
  redo(): void {}
  getHistoryState() {
    return NO_HISTORY;
  }
  nextProofreadingIssue(): void {}
  previousProofreadingIssue(): void {}
}

/** Lets every promise callback that is ready run; fake timers don't move. */
export async function flush(rounds = 30): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}

export interface Harness {
  files: FakeFileCommands;
  editor: FakeEditor;
  core: DocumentCore;
  /** The writer types: the editor's text becomes `text`, the cursor at its end. */
  type(text: string): void;
}

export function createHarness(setup?: (files: FakeFileCommands) => void): Harness {
  const files = createFakeFileCommands();
  setup?.(files);
  const editor = new FakeEditor();
  const core = new DocumentCore(() => files.commands, { current: editor });
  editor.onChange = (text, cursor) => core.handleDocumentChange(text, cursor);
  return {
    files,
    editor,
    core,
    type(text) {
      editor.text = text;
      editor.cursor = text.length;
      core.handleDocumentChange(text, text.length);
    },
  };
}

/** A harness whose launch has finished, with `file` (if any) open holding `text`. */
export async function launchedHarness(
  opened?: { file: FileRecord; text: string },
  setup?: (files: FakeFileCommands) => void,
): Promise<Harness> {
  const harness = createHarness((files) => {
    if (opened) files.respond('reopenLast', () => ({ kind: 'opened', ...opened.file, contents: opened.text }));
    setup?.(files);
  });
  harness.core.attach();
  await flush();
  if (!harness.core.current().launched) throw new Error('the launch did not finish');
  return harness;
}

export const SCRIPT: FileRecord = { path: '/scripts/Act 1.fountain', name: 'Act 1.fountain', modifiedMs: 500 };
