// Under WebDriver only (the whole-program checks), the root's engines are reachable from a test
// script, so the checks can read their state and reach steps no screen offers. Never set for a writer.
import { useEffect } from 'react';

export const ENGINE_HANDLE = '__QUORVALLEN_ENGINE__';

export function useAutomationHandle(value: unknown): void {
  useEffect(() => {
    if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
    (window as unknown as Record<string, unknown>)[ENGINE_HANDLE] = value;
  });
}
