// A page holding the screenplay editor the way the writing screen does, for checks in a real
// browser engine. The checks drive it through `window.editorHarness`.

import { StrictMode, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { EditorHandle } from '../../editor/editorHandle';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import { ScreenplayEditor, type ScreenplayEditorProps } from '../../editor/ScreenplayEditor';

type HarnessProps = Partial<Omit<ScreenplayEditorProps, 'value' | 'onChange'>>;

export interface EditorHarness {
  text(): string;
  statuses: ProofreadingStatus[];
  handle(): EditorHandle | null;
  setProps(props: HarnessProps): void;
  setText(text: string): void;
}

declare global {
  interface Window {
    editorHarness?: EditorHarness;
  }
}

const statuses: ProofreadingStatus[] = [];

function Harness() {
  const [text, setText] = useState('');
  const [props, setProps] = useState<HarnessProps>({ theme: 'dark' });
  const textRef = useRef(text);
  const handleRef = useRef<EditorHandle>(null);

  useEffect(() => {
    window.editorHarness = {
      text: () => textRef.current,
      statuses,
      handle: () => handleRef.current,
      setProps: (next) => setProps((current) => ({ ...current, ...next })),
      setText: (next) => handleRef.current?.replaceDocument(next, 0, { allowWhileReadOnly: true }),
    };
  }, []);

  return (
    <div style={{ height: '100vh' }}>
      <ScreenplayEditor
        ref={handleRef}
        theme="dark"
        {...props}
        value={text}
        onChange={(next) => {
          textRef.current = next;
          setText(next);
        }}
        onProofreadingStatusChange={(status) => statuses.push(status)}
      />
    </div>
  );
}

document.body.style.margin = '0';
document.body.style.background = '#0f172a';
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Harness />
    </StrictMode>,
  );
}
