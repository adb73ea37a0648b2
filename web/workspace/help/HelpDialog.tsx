// A one-screen reference of the Fountain markup as the editor understands it.
import { ModalDialog } from '../../shell/ModalDialog';
import { ExternalLinkIcon } from '../icons';

export type HelpTopic = 'fountain';

export const FOUNTAIN_SYNTAX_URL = 'https://fountain.io/syntax/';

export interface HelpCardProps {
  title: string;
  exampleLines: readonly string[];
  description: string;
  className?: string;
}

export function HelpCard({ title, exampleLines, description, className }: HelpCardProps) {
  return (
    <section className={`writer-help-card${className ? ` ${className}` : ''}`}>
      <h3 className="writer-help-card__title">
        <span className="writer-help-card__dot" aria-hidden="true" />
        {title}
      </h3>
      <div className="writer-help-card__examples">
        {exampleLines.map((line, index) => (
          <div key={index} className="writer-help-example">
            {line}
          </div>
        ))}
      </div>
      <p className="writer-help-card__description">{description}</p>
    </section>
  );
}

interface ReferenceCard extends HelpCardProps {
  wide?: boolean;
}

const TYPING_DESCRIPTION =
  "Tab changes the line's element and Shift+Tab goes back. Tab on an empty line starts a character name. Where the words alone would read as something else, Tab adds Fountain's mark: @ character, . heading, > transition, ! action. As you type, the script's own names, places and times are suggested, and Enter takes one. Switch it all off in View. Screenplay layout, also in View, sets each element where the page prints it and numbers the scenes; off, the script is plain Fountain.";

export const FOUNTAIN_REFERENCE: readonly ReferenceCard[] = [
  {
    title: 'Scene headings',
    exampleLines: ['INT. COFFEE SHOP - DAY'],
    description: 'Start with INT., EXT., INT./EXT., or I/E followed by location and time.',
  },
  {
    title: 'Action',
    exampleLines: ['The rain pours down as Sarah runs across the street.'],
    description: 'Regular paragraph text describes action and scene details.',
  },
  {
    title: 'Character names',
    exampleLines: ['JOHN'],
    description: 'All caps on its own line before dialogue. Can add (V.O.) or (O.S.) extensions.',
  },
  {
    title: 'Dialogue',
    exampleLines: ['SARAH', "I can't believe you did that."],
    description: 'Regular text on the line after a character name.',
  },
  {
    title: 'Parentheticals',
    exampleLines: ['JOHN', '(nervously)', "I didn't mean to."],
    description: 'Actor direction in parentheses between character and dialogue.',
  },
  {
    title: 'Transitions',
    exampleLines: ['CUT TO:'],
    description: 'All caps ending with a colon — CUT TO:, DISSOLVE TO:, or FADE OUT.',
  },
  {
    title: 'Centered text',
    exampleLines: ['> THE END <'],
    description: 'Wrap a line with > and < to center it on the page.',
  },
  {
    title: 'Notes & comments',
    exampleLines: ["[[A note that won't print]]", '/* boneyard */'],
    description: 'Notes in [[ ]] and text in /* */ stay out of the final script.',
  },
  {
    title: 'Sections & synopses',
    exampleLines: ['# Act One', '= The hero discovers the truth.'],
    description: '# lines organize your outline, = lines hold synopses. Neither prints.',
    wide: true,
  },
  {
    title: 'Screenplay typing',
    exampleLines: ['Tab  action → character → heading → transition', 'Enter  next element', 'INT. K…  KITCHEN - NIGHT'],
    description: TYPING_DESCRIPTION,
    wide: true,
  },
];

export function FountainQuickReference() {
  return (
    <div className="writer-help-grid">
      {FOUNTAIN_REFERENCE.map(({ wide, ...card }) => (
        <HelpCard key={card.title} {...card} className={wide ? 'writer-help-card--wide' : undefined} />
      ))}
    </div>
  );
}

export interface HelpDialogProps {
  topic: HelpTopic | null;
  onClose: () => void;
}

export function HelpDialog({ topic, onClose }: HelpDialogProps) {
  return (
    <ModalDialog
      open={topic !== null}
      title="Fountain Format Quick Reference"
      subtitle="Everything is plain text — the editor recognizes these patterns as you type."
      titleId="writer-help-title"
      onClose={onClose}
      footer={
        <>
          <span className="writer-help-footer__note">Covers the most common elements — plain text always survives.</span>
          <a className="writer-help-footer__link" href={FOUNTAIN_SYNTAX_URL} target="_blank" rel="noreferrer">
            Full Fountain spec
            <ExternalLinkIcon />
          </a>
        </>
      }
    >
      {topic === 'fountain' ? <FountainQuickReference /> : null}
    </ModalDialog>
  );
}
