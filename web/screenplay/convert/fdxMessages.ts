// The Final Draft reader's refusals, worded for the writer: the page shows them without loading the reader.

export const FDX_PARSE_ERROR = 'Could not parse the final draft document.';
export const FDX_ROOT_ERROR = 'Not FinalDraft document. Root is not FinalDraft.';
export const FDX_CONTENT_ERROR = 'Not FinalDraft document. Content is not a child of FinalDraft.';
export const FDX_NO_CALLBACKS_ERROR = 'No callbacks passed.';
