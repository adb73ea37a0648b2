// The editor library's own base rules for the parts of the editor the first screen draws. The
// library puts them into the page when it loads; until then the first screen carries these, under
// the page's style sheets, which set the script's own type and measures over them.
export const FIRST_SCREEN_EDITOR_STYLE = `
:where(.cm-editor) { position: relative; box-sizing: border-box; display: flex; flex-direction: column; }
:where(.cm-scroller) { display: flex; align-items: flex-start; font-family: monospace; line-height: 1.4; height: 100%; overflow-x: auto; position: relative; z-index: 0; overflow-anchor: none; }
:where(.cm-content) { margin: 0; flex-grow: 2; flex-shrink: 0; display: block; white-space: pre; word-wrap: normal; box-sizing: border-box; min-height: 100%; padding: 4px 0; outline: none; }
:where(.cm-lineWrapping) { white-space: pre-wrap; white-space: break-spaces; word-break: break-word; overflow-wrap: anywhere; flex-shrink: 1; }
:where(.cm-line) { display: block; padding: 0 2px 0 6px; }
:where(.cm-gutters) { flex-shrink: 0; display: flex; height: 100%; box-sizing: border-box; z-index: 200; inset-inline-start: 0; }
:where(.cm-gutter) { display: flex; flex-direction: column; flex-shrink: 0; box-sizing: border-box; min-height: 100%; overflow: hidden; }
:where(.cm-gutterElement) { box-sizing: border-box; }
:where(.cm-gutter-spacer) { height: 0; visibility: hidden; pointer-events: none; }
`;
