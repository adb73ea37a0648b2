import { MIN_DESCRIPTION_WORDS } from '../../screenplay/cast';

export function WordCountBadge({ wordCount }: { wordCount: number }) {
  const enough = wordCount >= MIN_DESCRIPTION_WORDS;
  return (
    <span className={`writer-word-badge${enough ? ' writer-word-badge--enough' : ''}`}>
      {wordCount}/{MIN_DESCRIPTION_WORDS} words{enough ? ' — enough to draw from' : ''}
    </span>
  );
}
