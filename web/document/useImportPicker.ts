// Opens the platform's file chooser through the page's hidden file input.

import { useCallback, type RefObject } from 'react';
import { IMPORT_ACCEPT } from '../screenplay/convert/importFile';
import { chooserAccept } from './chooserAccept';

export function useImportPicker(inputRef: RefObject<HTMLInputElement | null>): (accept?: string) => void {
  return useCallback(
    (accept: string = IMPORT_ACCEPT) => {
      const input = inputRef.current;
      if (!input) return;
      input.accept = chooserAccept(accept);
      input.click();
    },
    [inputRef],
  );
}
