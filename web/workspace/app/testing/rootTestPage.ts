import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
// Parts the page loads on first use, loaded with the test so their first opening does not wait on the transform.
import '../../../account/AccountDialog';
import '../../../update/AboutDialog';
import '../SyncDialogs';

/**
 * Sets up each test of the calling file for the root drawn whole: a page whose media queries never
 * match (the test page answers none), emptied after each test with its stubs and spies put back.
 */
export function setUpRootTests(): void {
  beforeEach(() => {
    vi.stubGlobal(
      'matchMedia',
      vi.fn((query: string) => ({ matches: false, media: query, addEventListener: vi.fn(), removeEventListener: vi.fn() })),
    );
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
}
