import { describe, expect, it } from 'vitest';
import { IMPORT_ACCEPT } from '../screenplay/convert/importFile';
import { chooserAccept } from './chooserAccept';

describe('chooserAccept', () => {
  it.each([
    ['.pdf', '.pdf,application/pdf'],
    ['.fdx', '.fdx,application/x-fdx'],
    ['.fountain', '.fountain,text/x-fountain'],
    ['.docx', '.docx,application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['.txt', '.txt,text/plain'],
    ['.PDF', '.PDF,application/pdf'],
    ['.pdf, application/pdf', '.pdf,application/pdf'],
    ['.odt', '.odt'],
    ['', ''],
  ])('%j hands the chooser %j', (accept, expected) => {
    expect(chooserAccept(accept)).toBe(expected);
  });

  it('keeps the whole import list first and names every kind once', () => {
    const list = chooserAccept(IMPORT_ACCEPT).split(',');
    expect(list.slice(0, 5).join(',')).toBe(IMPORT_ACCEPT);
    expect(list).toHaveLength(10);
    expect(new Set(list).size).toBe(10);
  });
});
