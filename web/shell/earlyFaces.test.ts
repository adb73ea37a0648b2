import { afterEach, describe, expect, it } from 'vitest';
import { EARLY_WEIGHTS, loadEarlyFaces } from './earlyFaces';

describe('the screenplay faces asked for at the page start', () => {
  afterEach(() => {
    document.body.replaceChildren();
  });

  it('lays out a hidden word in each weight and removes the words once the faces are ready', async () => {
    let ready!: () => void;
    const fonts = { ready: new Promise<void>((resolve) => (ready = resolve)) };
    Object.defineProperty(document, 'fonts', { value: fonts, configurable: true });
    try {
      loadEarlyFaces(document);
      const words = [...document.body.querySelectorAll('span')];
      expect(words.map((word) => word.style.fontWeight)).toEqual([...EARLY_WEIGHTS]);
      for (const word of words) {
        expect(word.style.fontFamily).toContain('Courier Prime');
        expect(word.style.visibility).toBe('hidden');
        expect(word.getAttribute('aria-hidden')).toBe('true');
      }
      await Promise.resolve();
      expect(document.body.querySelectorAll('span')).toHaveLength(2);
      ready();
      await fonts.ready;
      await Promise.resolve();
      expect(document.body.querySelectorAll('span')).toHaveLength(0);
    } finally {
      Reflect.deleteProperty(document, 'fonts');
    }
  });
});
