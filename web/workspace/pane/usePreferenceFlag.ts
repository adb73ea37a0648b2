import { useCallback, useEffect, useState } from 'react';
import {
  readBooleanPreference,
  writeBooleanPreference,
  type PreferenceDescriptor,
  type PreferenceStore,
} from '../../shell/preferences';

/** A yes-or-no preference as component state: the default first, the stored value right after mounting. */
export function usePreferenceFlag(
  descriptor: PreferenceDescriptor,
  store: PreferenceStore,
): [boolean, (value: boolean) => void] {
  const [value, setValue] = useState(descriptor.defaultValue);
  useEffect(() => {
    setValue(readBooleanPreference(descriptor, store));
  }, [descriptor, store]);
  const set = useCallback(
    (next: boolean) => {
      setValue(next);
      writeBooleanPreference(descriptor, next, store);
    },
    [descriptor, store],
  );
  return [value, set];
}
