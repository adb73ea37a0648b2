import type { AutosaveStatus } from '../types';
import { autosaveText } from './autosave';

export function AutosaveLabel(props: AutosaveStatus) {
  return <span className={`writer-autosave writer-autosave--${props.status}`}>{autosaveText(props)}</span>;
}
