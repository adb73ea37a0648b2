// Adds pages at the end of a PDF's page list in constant time. The PDF writer's own `addPage`
// finds the end by looking up every page before it, which for a script of ten thousand pages
// is fifty million look-ups: a quarter of the whole export.

import { PDFName, PDFPage, PDFRef, type PDFDocument } from 'pdf-lib';

export type AppendPage = (size: readonly [width: number, height: number]) => PDFPage;

/** Appends pages to `doc`'s page list as the writer's `addPage` would, each as the list's last kid. */
export function pageAppender(doc: PDFDocument): AppendPage {
  const listRef = doc.catalog.get(PDFName.of('Pages'));
  if (!(listRef instanceof PDFRef)) throw new Error('The PDF has no page list to add pages to.');
  const list = doc.catalog.Pages();
  return ([width, height]) => {
    const page = PDFPage.create(doc);
    page.setSize(width, height);
    list.pushLeafNode(page.ref);
    page.node.setParent(listRef);
    return page;
  };
}
