// One message over the writing screen, with its actions and a dismiss button.
import type { Notice } from '../types';
import '../../shell/page.css';
import '../workspace.css';

export interface NoticeBarProps {
  notice: Notice | null | undefined;
  onDismiss: () => void;
}

export function NoticeBar({ notice, onDismiss }: NoticeBarProps) {
  if (!notice) return null;
  const actions = [...(notice.action ? [notice.action] : []), ...(notice.actions ?? [])];
  const isError = notice.kind === 'error';
  return (
    <div role={isError ? 'alert' : 'status'} className={`writer-notice writer-notice--${isError ? 'error' : 'info'}`}>
      <div className="writer-notice__text">
        <p className="writer-notice__message">{notice.message}</p>
        {notice.detail ? (
          <details className="writer-notice__detail">
            <summary>{notice.detail.summary}</summary>
            <pre className="writer-notice__detail-text">{notice.detail.text}</pre>
          </details>
        ) : null}
      </div>
      {actions.map((action, index) => (
        <button key={index} type="button" className="writer-notice__action" onClick={action.run}>
          {action.label}
        </button>
      ))}
      <button type="button" className="writer-notice__dismiss" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
