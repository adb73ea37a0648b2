import type { CSSProperties } from 'react';

/** A round dot in a part's highlight colour; the colour index counts from 0. */
export function PartSwatch({ colorIndex }: { colorIndex: number }) {
  const style: CSSProperties = { background: `var(--writer-part-${colorIndex + 1})` };
  return <span className="writer-parts__swatch" data-part-swatch={colorIndex} style={style} aria-hidden="true" />;
}
