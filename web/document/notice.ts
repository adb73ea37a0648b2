// One outcome told to the writer in the notice bar. Document operations and the screens around
// them both report through it, so it lives with the document.
export interface NoticeAction {
  label: string;
  run: () => void;
}

export interface Notice {
  kind: 'info' | 'error';
  message: string;
  detail?: { summary: string; text: string };
  action?: NoticeAction;
  actions?: NoticeAction[];
  id?: number;
}
