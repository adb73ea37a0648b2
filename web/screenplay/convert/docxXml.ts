// Paragraphs of a Word document part, read by a tag scanner that keeps track of nesting:
// paragraphs inside text boxes come out whole and once, where a box set in the line stands, else
// after the paragraph holding them.

import { isUnderlineOn, NO_STYLES, type DocxStyles, type EmphasisKind } from './docxStyles';
import { BOLD, ITALIC, UNDERLINE, type DocxAlign, type DocxParagraph, type EmphasisSpan } from './docxTypes';
import { noteReference } from './docxNotes';
import { symbolText } from './docxSymbols';
import { decodeXmlEntities } from './xmlEntities';

export { decodeXmlEntities };

/** Elements whose attributes are read; the others' are never parsed. */
const READ_ATTRIBUTES = new Set(['w:jc', 'w:ind', 'w:pStyle', 'w:pageBreakBefore', 'w:br', 'w:caps', 'w:rStyle', 'w:b', 'w:i', 'w:u', 'w:footnoteReference', 'w:endnoteReference', 'w:commentReference', 'w:ilvl', 'w:numId', 'w:sym', 'w:vanish', 'w:tab', 'w:smallCaps', 'w:altChunk', 'w:fldChar', 'w:listEntry', 'w:result', 'w:default', 'w:fldSimple', 'v:textpath']);

/** Subtrees whose text is not part of the document as it reads. */
const MAX_DEPTH = 1024;
const SKIPPED = new Set(['w:delText', 'w:instrText', 'mc:Fallback', 'w:del', 'w:moveFrom']);

const isOff = (value: string | undefined) => value !== undefined && /^(?:0|false|off)$/i.test(value);

function alignOf(value: string | undefined): DocxAlign | null {
  switch (value) {
    case 'center':
      return 'center';
    case 'right':
    case 'end':
      return 'right';
    case 'both':
    case 'distribute':
      return 'both';
    case 'left':
    case 'start':
      return 'left';
    default:
      return null;
  }
}

function points(value: string | undefined): number {
  const number = value === undefined ? NaN : Number(value);
  return Number.isFinite(number) ? number / 20 : 0;
}

type Attributes = Record<string, string>;

function readAttributes(source: string): Attributes {
  const attributes: Attributes = {};
  for (const match of source.matchAll(/([^\s=/]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) {
    attributes[match[1]] = decodeXmlEntities(match[2] ?? match[3] ?? '');
  }
  return attributes;
}

interface ParagraphProperties {
  align: DocxAlign | null;
  indentLeft: number;
  firstLine: number;
  styleId: string | null;
  pageBreakBefore: boolean;
  /** Which indents the paragraph sets itself; the others come from its style. */
  leftSet: boolean;
  firstLineSet: boolean;
  /** Its list (`w:numId`, "0" for none) and level there. */
  listId: string | null;
  listLevel: number;
  /** Its own tab stops, in points from the margin. */
  tabStops: number[];
}

interface OpenParagraph {
  /** Position in the output, taken when the paragraph opened. */
  slot: number;
  /** Depth of the paragraph element on the element stack. */
  depth: number;
  props: ParagraphProperties;
  propsDepth: number | null;
  propsSeen: boolean;
  pieces: string[];
  /** Each piece's emphasis, made only when some text is emphasised. */
  emphasis: EmphasisSpan[][] | null;
  /** Each piece's note references, made only when it refers to a note. */
  notes: string[] | null;
  /** Hidden text met since the last text shown, not yet made a note. */
  hidden: string;
  /** Its end was deleted (a tracked change): its text runs on into the next paragraph. */
  endDeleted: boolean;
  /** The table row it stands in, if any. */
  row: number | null;
  /** The rest of a paragraph after a box set in its line: no second page break or list number. */
  continued?: true;
}

/** A paragraph whose end was deleted, waiting for the paragraph its text runs on into. */
interface RunningOn {
  /** How many paragraphs held it: the next closed with as many holding it takes it. */
  level: number;
  /** Its text, with that of any paragraph that ran on into it. */
  text: ParagraphText;
  /** Itself, set as it was, should no paragraph follow. */
  paragraph: OpenParagraph;
}

type ParagraphText = Pick<OpenParagraph, 'pieces' | 'emphasis' | 'notes'>;

/** A drop-down form field: its entries, the one chosen, and the one set to show before any was. */
interface DropDown {
  entries: string[];
  chosen: number | null;
  preset: number | null;
}

/** A field being read: whether it reached its result, and whether any text was shown there. */
interface OpenField {
  result: boolean;
  dropDown?: DropDown;
  /** Its instruction, as far as it was read. */
  code: string;
  shown: boolean;
}

/**
 * Fields a program works out afresh whenever it shows them, by their instruction's first word:
 * a file may keep no result for them, though the writer saw one.
 */
const PAGE_FIELD = /^\s*PAGE\b/i;
const UNSTORED_FIELDS: ReadonlyArray<[RegExp, string]> = [
  [/^\s*(?:DATE|TIME|CREATEDATE|SAVEDATE|PRINTDATE)\b/i, 'a date field kept without its date'],
  [/^\s*(?:NUMPAGES|SECTIONPAGES)\b/i, 'a page count kept without its number'],
];

interface OpenRun {
  depth: number;
  /** The run's own capitals toggle; null leaves it to the styles. */
  caps: boolean | null;
  /** Set in small capitals by the run itself. */
  smallCaps?: true;
  /** The run's own hidden-text toggle; null leaves it to the styles. */
  hidden: boolean | null;
  /** The run's own bold, italic and underline; null leaves each to the styles. */
  emphasis: Record<EmphasisKind, boolean | null>;
  styleId: string | null;
  propsDepth: number | null;
}

class ParagraphCollector {
  private readonly slots: DocxParagraph[][] = [];
  private readonly stack: string[] = [];
  private readonly paragraphs: OpenParagraph[] = [];
  private readonly runs: OpenRun[] = [];
  private skipDepth: number | null = null;
  private textDepth: number | null = null;
  private runningOn: RunningOn | null = null;
  /** The table rows open, innermost last, by their ids, and how many rows were met. */
  private readonly rows: Array<{ depth: number; id: number }> = [];
  private rowCount = 0;
  /** The choices of content open, by depth, and whether one of each was read. */
  private readonly alternates: Array<{ depth: number; chosen: boolean }> = [];
  /**
   * A reading guide set over a word (`w:rt`), gathered while it is read: it comes in after the word
   * it guides, in brackets, as it is typed where no guide can be set over a word.
   */
  private guide: { depth: number; text: string } | null = null;
  private guideAfter: string | null = null;
  /**
   * The fields open, innermost last, and whether each has reached its result. A field inside
   * another's instruction shows its result there: part of the instruction, not of the text shown.
   */
  private readonly fields: OpenField[] = [];
  /** Inside a field's instruction text: its depth. */
  private codeDepth: number | null = null;
  /** What the writer saw in fields the file keeps no text for and this reading cannot tell, named for the notice. */
  readonly unshown: string[] = [];
  /** Pages begun before the point being read: by the breaks the writer saw last, else by those typed. */
  private page = 1;
  /** Drawings set in the line of the paragraph holding them, by depth, and the output they started at. */
  private readonly inlines: Array<{ depth: number; slots: number; host: OpenParagraph }> = [];

  constructor(
    private readonly styles: DocxStyles,
    private readonly chunks: ChunkReader,
    /** The hidden stretches' texts, by the id their references carry. */
    readonly hidden: Map<string, string>,
    /** Whether the file marks where its pages broke when last shown: those marks count its pages. */
    private readonly renderedBreaks = false,
  ) {}

  private get paragraph(): OpenParagraph | undefined {
    return this.paragraphs[this.paragraphs.length - 1];
  }

  /** The innermost run, when it belongs to the innermost paragraph. */
  private get run(): OpenRun | undefined {
    const run = this.runs[this.runs.length - 1];
    const paragraph = this.paragraph;
    return run && paragraph && run.depth > paragraph.depth ? run : undefined;
  }

  private append(text: string): void {
    const paragraph = this.paragraph;
    if (!paragraph) return;
    this.flushHidden(paragraph);
    paragraph.pieces[paragraph.pieces.length - 1] += text;
  }

  /**
   * Text shown where the run is shown; hidden text is gathered until shown text follows, then kept
   * as a note of its own, which does not print either.
   */
  private add(text: string): void {
    const paragraph = this.paragraph;
    if (paragraph && this.isHidden()) paragraph.hidden += text;
    else this.append(text);
  }

  private flushHidden(paragraph: OpenParagraph): void {
    const hidden = paragraph.hidden;
    if (hidden === '') return;
    paragraph.hidden = '';
    const words = hidden.replace(/\s+/g, ' ').trim();
    // Blanks alone hide no words; kept, they still part the words either side.
    if (words === '') {
      paragraph.pieces[paragraph.pieces.length - 1] += hidden.replace(/\s+/g, ' ');
      return;
    }
    const id = String(this.hidden.size + 1);
    this.hidden.set(id, words);
    this.noteReference(noteReference('hidden', id));
  }

  /** Kept beside the text, not in it: in the text it would change the shape the line is read by. */
  private noteReference(mark: string): void {
    const paragraph = this.paragraph;
    if (!paragraph || mark === '') return;
    const piece = paragraph.pieces.length - 1;
    paragraph.notes ??= paragraph.pieces.map(() => '');
    while (paragraph.notes.length <= piece) paragraph.notes.push('');
    paragraph.notes[piece] += mark;
  }

  start(name: string, attributes: Attributes, selfClosing: boolean): void {
    // Real documents nest a few dozen levels; past this a file is refused before it fills memory.
    if (this.stack.length >= MAX_DEPTH) throw new Error('The document is nested too deep.');
    if (this.skipDepth !== null) {
      if (!selfClosing) this.stack.push(name);
      return;
    }
    // Of a choice of contents only the first is read: the others show the same text another way.
    if (name === 'mc:AlternateContent' && !selfClosing) this.alternates.push({ depth: this.stack.length, chosen: false });
    const alternate = this.alternates[this.alternates.length - 1];
    const laterChoice = name === 'mc:Choice' && alternate?.depth === this.stack.length - 1 && alternate.chosen;
    if (name === 'mc:Choice' && alternate?.depth === this.stack.length - 1) alternate.chosen = true;
    const field = this.fields[this.fields.length - 1];
    if (name === 'w:instrText' && !selfClosing && field !== undefined && !field.result && !laterChoice) {
      this.codeDepth = this.stack.length;
      this.stack.push(name);
      return;
    }
    if (SKIPPED.has(name) || laterChoice) {
      const paragraph = this.paragraph;
      const markProps = paragraph?.propsDepth ?? null;
      // Deleted or moved away, the paragraph's own mark (its end) no longer parts it from the next.
      if (paragraph && markProps !== null && this.stack.length === markProps + 2 && this.stack[markProps + 1] === 'w:rPr' && (name === 'w:del' || name === 'w:moveFrom')) {
        paragraph.endDeleted = true;
      }
      if (!selfClosing) {
        this.skipDepth = this.stack.length;
        this.stack.push(name);
      }
      return;
    }
    const depth = this.stack.length;
    const parent = this.stack[depth - 1];
    const paragraph = this.paragraph;
    const run = this.run;

    if (name === 'w:rt' && parent === 'w:ruby' && !selfClosing && this.guide === null) {
      this.guide = { depth, text: '' };
      this.stack.push(name);
      return;
    }
    if (name === 'w:altChunk') {
      // Its paragraphs stand where it does: after any paragraph open around it, as a text box's do.
      const id = attributes['r:id'] ?? Object.entries(attributes).find(([key]) => key.endsWith(':id'))?.[1];
      if (id !== undefined) this.slots.push([...this.chunks(id)]);
      if (!selfClosing) this.stack.push(name);
      return;
    }
    if (this.formField(name, attributes)) {
      if (!selfClosing) this.stack.push(name);
      return;
    }
    if (name === 'v:textpath' && paragraph) {
      // Old-style word art: its words are an attribute of the shape, shown as its own line.
      const words = (attributes.string ?? '').replace(/\s+/g, ' ').trim();
      if (words !== '') this.slots.push([{ text: words, align: 'center', indentLeft: 0, firstLine: 0, styleId: null, pageBreakBefore: false, pageBreakAfter: false }]);
    }
    if (name === 'w:lastRenderedPageBreak' && this.renderedBreaks) this.page++;
    if (name === 'w:pgNum' && run) this.add(String(this.page));
    if (name === 'w:fldSimple' && selfClosing && paragraph && /^\s*PAGE\b/i.test(attributes['w:instr'] ?? '')) this.add(String(this.page));
    if (name === 'w:tr' && !selfClosing) this.rows.push({ depth: this.stack.length, id: this.rowCount++ });
    if (name === 'wp:inline' && paragraph && !selfClosing) this.inlines.push({ depth, slots: this.slots.length, host: paragraph });
    // An equation's text shows in its line as the rest does.
    if (name === 'm:t' && paragraph && !selfClosing) {
      this.textDepth = depth;
      this.stack.push(name);
      return;
    }
    if (name === 'w:p') {
      this.openParagraph(depth);
      if (selfClosing) this.closeParagraph();
      else this.stack.push(name);
      return;
    }
    if (paragraph && paragraph.propsDepth !== null && depth === paragraph.propsDepth + 1) {
      this.paragraphProperty(paragraph.props, name, attributes);
    } else if (paragraph && paragraph.propsDepth !== null && depth === paragraph.propsDepth + 2 && parent === 'w:numPr') {
      if (name === 'w:numId') paragraph.props.listId = attributes['w:val'] ?? null;
      else if (name === 'w:ilvl') paragraph.props.listLevel = Number(attributes['w:val']) || 0;
    } else if (paragraph && paragraph.propsDepth !== null && depth === paragraph.propsDepth + 2 && parent === 'w:tabs') {
      // A cleared stop is one the style set and the paragraph took away; a bar is a line, not a stop.
      const kind = attributes['w:val'];
      const at = Number(attributes['w:pos']);
      if (name === 'w:tab' && kind !== 'clear' && kind !== 'bar' && Number.isFinite(at)) paragraph.props.tabStops.push(at / 20);
    } else if (name === 'w:pPr' && parent === 'w:p' && paragraph && depth === paragraph.depth + 1 && !paragraph.propsSeen) {
      paragraph.propsSeen = true;
      if (!selfClosing) paragraph.propsDepth = depth;
    } else if (name === 'w:r' && paragraph) {
      if (!selfClosing) {
        this.runs.push({ depth, caps: null, hidden: null, emphasis: { bold: null, italic: null, underline: null }, styleId: null, propsDepth: null });
      }
    } else if (run && depth === run.depth + 1) {
      this.runChild(run, name, attributes, selfClosing, depth);
    } else if (run && run.propsDepth !== null && depth === run.propsDepth + 1) {
      this.runProperty(run, name, attributes);
    }
    if (!selfClosing) this.stack.push(name);
  }

  private runProperty(run: OpenRun, name: string, attributes: Attributes): void {
    switch (name) {
      case 'w:caps':
        run.caps = !isOff(attributes['w:val']);
        break;
      case 'w:smallCaps':
        // Small capitals show every letter as a capital; capitals set on the run itself still say which.
        if (!isOff(attributes['w:val'])) run.smallCaps = true;
        break;
      case 'w:vanish':
        run.hidden = !isOff(attributes['w:val']);
        break;
      case 'w:rStyle':
        run.styleId = attributes['w:val'] ?? null;
        break;
      case 'w:b':
        run.emphasis.bold = !isOff(attributes['w:val']);
        break;
      case 'w:i':
        run.emphasis.italic = !isOff(attributes['w:val']);
        break;
      case 'w:u':
        run.emphasis.underline = isUnderlineOn(attributes['w:val']);
        break;
      default:
        break;
    }
  }

  private runChild(run: OpenRun, name: string, attributes: Attributes, selfClosing: boolean, depth: number): void {
    switch (name) {
      case 'w:rPr':
        if (!selfClosing) run.propsDepth = depth;
        break;
      case 'w:t':
        if (!selfClosing) this.textDepth = depth;
        break;
      case 'w:tab':
      case 'w:ptab':
        this.add(this.isHidden() ? ' ' : '\t');
        break;
      case 'w:br':
      case 'w:cr':
        if (this.isHidden()) this.add(' ');
        else if (name === 'w:br' && attributes['w:type'] === 'page') this.breakPage();
        else this.append('\n');
        break;
      case 'w:noBreakHyphen':
        this.add('-');
        break;
      case 'w:sym':
        this.add(symbolText(attributes['w:font'], attributes['w:char']));
        break;
      case 'w:fldChar':
        this.fieldMark(attributes['w:fldCharType']);
        break;
      case 'w:footnoteReference':
        this.noteReference(noteReference('footnote', attributes['w:id']));
        break;
      case 'w:endnoteReference':
        this.noteReference(noteReference('endnote', attributes['w:id']));
        break;
      case 'w:commentReference':
        this.noteReference(noteReference('comment', attributes['w:id']));
        break;
      default:
        break;
    }
  }

  private paragraphProperty(props: ParagraphProperties, name: string, attributes: Attributes): void {
    switch (name) {
      case 'w:jc':
        props.align = alignOf(attributes['w:val']);
        break;
      case 'w:ind': {
        const left = points(attributes['w:left']);
        props.indentLeft = left !== 0 ? left : points(attributes['w:start']);
        props.firstLine = points(attributes['w:firstLine']) - points(attributes['w:hanging']);
        props.leftSet = 'w:left' in attributes || 'w:start' in attributes;
        props.firstLineSet = 'w:firstLine' in attributes || 'w:hanging' in attributes;
        break;
      }
      case 'w:pStyle':
        props.styleId = attributes['w:val'] ?? null;
        break;
      case 'w:pageBreakBefore':
        props.pageBreakBefore = !isOff(attributes['w:val']);
        if (props.pageBreakBefore && !this.renderedBreaks) this.page++;
        break;
      default:
        break;
    }
  }

  end(name: string): void {
    const depth = this.stack.length - 1;
    if (depth < 0) return;
    this.stack.pop();
    if (this.skipDepth !== null) {
      if (depth === this.skipDepth) this.skipDepth = null;
      return;
    }
    if (this.codeDepth === depth) this.codeDepth = null;
    if (this.alternates[this.alternates.length - 1]?.depth === depth) this.alternates.pop();
    if (this.inlines[this.inlines.length - 1]?.depth === depth) this.afterInline(this.inlines.pop()!);
    if (this.rows[this.rows.length - 1]?.depth === depth) this.rows.pop();
    if (this.textDepth === depth) this.textDepth = null;
    if (this.guide?.depth === depth) {
      this.guideAfter = this.guide.text.trim() === '' ? null : this.guide.text.trim();
      this.guide = null;
    } else if ((name === 'w:rubyBase' || name === 'w:ruby') && this.guideAfter !== null) {
      this.add(`\uFF08${this.guideAfter}\uFF09`);
      this.guideAfter = null;
    }
    const paragraph = this.paragraph;
    if (paragraph?.propsDepth === depth) paragraph.propsDepth = null;
    const run = this.runs[this.runs.length - 1];
    if (run?.propsDepth === depth) run.propsDepth = null;
    if (run?.depth === depth) this.runs.pop();
    if (paragraph?.depth === depth && name === 'w:p') this.closeParagraph();
  }

  /**
   * A box set in its paragraph's line stands where it does: the words before it, its own
   * paragraphs, then the words after it (a floating box's come after its paragraph).
   */
  private afterInline({ slots, host }: { slots: number; host: OpenParagraph }): void {
    if (this.slots.length === slots || !this.paragraphs.includes(host)) return;
    this.flushHidden(host);
    if (host.pieces.some((piece) => /\S/.test(piece))) {
      this.emit(host, host);
      host.pieces = [''];
      host.emphasis = null;
      host.notes = null;
      host.continued = true;
    } else if (host.props.pageBreakBefore) {
      // The box opens the paragraph: the page breaks before it.
      const first = this.slots.slice(slots).find((slot) => slot.length > 0)?.[0];
      if (first) {
        first.pageBreakBefore = true;
        host.props.pageBreakBefore = false;
      }
    }
    host.slot = this.slots.length;
    this.slots.push([]);
  }

  /** Whether text met now is part of a paragraph's text. */
  get takesText(): boolean {
    // An instruction's own text is gathered as the field's code.
    if (this.codeDepth !== null) return this.skipDepth === null;
    // Text inside a lone field's instruction is kept, as it always was: only a field within another's is told apart.
    return this.skipDepth === null && this.textDepth !== null && (this.fields.length < 2 || this.fields.every((field, i) => field.result || i === this.fields.length - 1));
  }

  private fieldMark(type: string | undefined): void {
    if (type === 'begin') this.fields.push({ result: false, code: '', shown: false });
    else if (type === 'separate' && this.fields.length > 0) this.fields[this.fields.length - 1].result = true;
    else if (type === 'end') {
      const field = this.fields.pop();
      if (field === undefined) return;
      // A drop-down shows the entry chosen in it; the file keeps no result text for it.
      const chosen = field.dropDown && !field.result ? field.dropDown.entries[field.dropDown.chosen ?? field.dropDown.preset ?? 0] : undefined;
      if (chosen !== undefined) this.add(chosen);
      // Within another field's instruction a field shows nothing of its own.
      else if (!field.shown && this.fields.every((outer) => outer.result)) this.showUnstored(field.code);
    }
  }

  /** What a field kept without its result showed: a page number as counted here; the rest named. */
  private showUnstored(code: string): void {
    if (PAGE_FIELD.test(code)) {
      if (this.paragraph) this.add(String(this.page));
      return;
    }
    const named = UNSTORED_FIELDS.find(([pattern]) => pattern.test(code));
    if (named) this.unshown.push(named[1]);
  }

  /** A legacy form field's drop-down, read from the field's start: its entries and the one chosen. */
  private formField(name: string, attributes: Attributes): boolean {
    const field = this.fields[this.fields.length - 1];
    if (!field || field.result) return false;
    const parent = this.stack[this.stack.length - 1];
    if (name === 'w:ddList' && parent === 'w:ffData') field.dropDown = { entries: [], chosen: null, preset: null };
    else if (field.dropDown && parent === 'w:ddList' && name === 'w:listEntry') field.dropDown.entries.push(attributes['w:val'] ?? '');
    else if (field.dropDown && parent === 'w:ddList' && name === 'w:result') field.dropDown.chosen = Number(attributes['w:val']) || 0;
    else if (field.dropDown && parent === 'w:ddList' && name === 'w:default') field.dropDown.preset = Number(attributes['w:val']) || 0;
    else return false;
    return true;
  }

  /** A page break starts a new piece; hidden text before it stays with the piece it was in. */
  private breakPage(): void {
    if (!this.renderedBreaks) this.page++;
    const paragraph = this.paragraph;
    if (!paragraph) return;
    this.flushHidden(paragraph);
    paragraph.pieces.push('');
  }

  text(raw: string): void {
    if (!this.takesText) return;
    if (this.codeDepth !== null) {
      this.fields[this.fields.length - 1].code += decodeXmlEntities(raw);
      return;
    }
    for (const field of this.fields) field.shown ||= /\S/.test(raw);
    // A soft hyphen shows only where a line breaks at it; in the script it would stand as a mark of its own.
    const decoded = decodeXmlEntities(raw).replace(/\u00AD/g, '');
    const text = this.inCapitals() ? decoded.toUpperCase() : decoded;
    const paragraph = this.paragraph;
    if (this.guide !== null) {
      this.guide.text += text;
      return;
    }
    if (paragraph && this.isHidden()) {
      paragraph.hidden += text;
      return;
    }
    if (paragraph) this.flushHidden(paragraph);
    const marks = this.emphasis();
    if (paragraph && marks !== 0 && text !== '') {
      const piece = paragraph.pieces.length - 1;
      const from = paragraph.pieces[piece].length;
      paragraph.emphasis ??= paragraph.pieces.map(() => []);
      while (paragraph.emphasis.length <= piece) paragraph.emphasis.push([]);
      const spans = paragraph.emphasis[piece];
      const last = spans[spans.length - 1];
      if (last && last.to === from && last.marks === marks) last.to += text.length;
      else spans.push({ from, to: from + text.length, marks });
    }
    this.append(text);
  }

  /** The run's own setting wins, then its character style, then the paragraph's style, then the defaults. */
  private emphasis(): number {
    const run = this.run;
    if (!run) return 0;
    const paragraphStyle = this.paragraph?.props.styleId ?? this.styles.defaultParagraphStyle;
    const on = (kind: EmphasisKind): boolean =>
      run.emphasis[kind] ?? this.styles.emphasis(run.styleId, kind) ?? this.styles.emphasis(paragraphStyle, kind) ?? this.styles.defaultEmphasis[kind];
    return (on('bold') ? BOLD : 0) | (on('italic') ? ITALIC : 0) | (on('underline') ? UNDERLINE : 0);
  }

  /** The run's own setting wins, then its character style, then the paragraph's style, then the defaults. */
  private inCapitals(): boolean {
    const run = this.run;
    if (!run) return false;
    const paragraphStyle = this.paragraph?.props.styleId ?? this.styles.defaultParagraphStyle;
    return run.caps ?? run.smallCaps ?? this.styles.caps(run.styleId) ?? this.styles.caps(paragraphStyle) ?? this.styles.defaultCaps;
  }

  /** The run's own setting wins, then its character style, then the paragraph's style, then the defaults. */
  private isHidden(): boolean {
    const run = this.run;
    if (!run) return false;
    const paragraphStyle = this.paragraph?.props.styleId ?? this.styles.defaultParagraphStyle;
    return run.hidden ?? this.styles.hidden(run.styleId) ?? this.styles.hidden(paragraphStyle) ?? this.styles.defaultHidden;
  }

  private openParagraph(depth: number): void {
    this.paragraphs.push({
      slot: this.slots.length,
      depth,
      props: { align: null, indentLeft: 0, firstLine: 0, styleId: null, pageBreakBefore: false, leftSet: false, firstLineSet: false, listId: null, listLevel: 0, tabStops: [] },
      propsDepth: null,
      propsSeen: false,
      pieces: [''],
      emphasis: null,
      notes: null,
      hidden: '',
      endDeleted: false,
      row: this.rows[this.rows.length - 1]?.id ?? null,
    });
    this.slots.push([]);
  }

  private closeParagraph(): void {
    // A field whose instruction never reached its result by the paragraph's end is taken as broken:
    // left open, it would hide the text after it.
    while (this.fields.length > 0 && !this.fields[this.fields.length - 1].result) this.fields.pop();
    const open = this.paragraph;
    if (open) this.flushHidden(open);
    const paragraph = this.paragraphs.pop();
    if (!paragraph) return;
    // Runs left open inside a paragraph that closed are dropped with it.
    while (this.runs.length > 0 && this.runs[this.runs.length - 1].depth > paragraph.depth) this.runs.pop();
    const text = this.joinRunningOn(paragraph);
    // Nothing after a box in the line: no paragraph of its own, which would read as an empty line.
    if (paragraph.continued && !text.pieces.some((piece) => /\S/.test(piece))) return;
    if (paragraph.endDeleted) {
      this.runningOn = { level: this.paragraphs.length, text, paragraph };
      return;
    }
    this.emit(paragraph, text);
  }

  private emit(paragraph: OpenParagraph, { pieces, emphasis, notes }: ParagraphText): void {
    const { props } = paragraph;
    const styleIndent = props.leftSet && props.firstLineSet ? null : this.styles.indent(props.styleId ?? this.styles.defaultParagraphStyle);
    // A numbered or bulleted style makes its paragraphs list items unless a paragraph names its own list.
    const list = props.listId !== null ? { id: props.listId, level: props.listLevel } : this.styles.list(props.styleId ?? this.styles.defaultParagraphStyle);
    this.slots[paragraph.slot] = pieces.map((text, i) => ({
      text,
      align: props.align,
      indentLeft: props.leftSet ? props.indentLeft : (styleIndent?.left ?? props.indentLeft),
      firstLine: props.firstLineSet ? props.firstLine : (styleIndent?.firstLine ?? props.firstLine),
      styleId: props.styleId,
      pageBreakBefore: i === 0 && props.pageBreakBefore && !paragraph.continued,
      pageBreakAfter: i < pieces.length - 1,
      ...(emphasis && emphasis[i]?.length ? { emphasis: emphasis[i] } : {}),
      ...(notes && notes[i] ? { notes: notes[i] } : {}),
      ...(props.tabStops.length > 0 ? { tabStops: [...props.tabStops].sort((a, b) => a - b) } : {}),
      ...(paragraph.row !== null ? { row: paragraph.row } : {}),
      // The list's number stands before the paragraph's first line only.
      ...(i === 0 && list !== null && list.id !== '0' && !paragraph.continued ? { list } : {}),
    }));
  }

  /**
   * The paragraph's text after that of a paragraph whose end was deleted: the two read as one, set as
   * this one, whose end stands.
   */
  private joinRunningOn(paragraph: OpenParagraph): ParagraphText {
    const running = this.runningOn;
    if (!running || running.level !== this.paragraphs.length) return paragraph;
    this.runningOn = null;
    const before = running.text;
    const shift = before.pieces[before.pieces.length - 1].length;
    const pieces = meetPieces(before.pieces, paragraph.pieces, (a, b) => a + b);
    const emphasis =
      before.emphasis || paragraph.emphasis
        ? meetPieces(perPiece(before.emphasis, before.pieces, []), perPiece(paragraph.emphasis, paragraph.pieces, []), (a, b) => [
            ...a,
            ...b.map((span) => ({ ...span, from: span.from + shift, to: span.to + shift })),
          ])
        : null;
    const notes =
      before.notes || paragraph.notes
        ? meetPieces(perPiece(before.notes, before.pieces, ''), perPiece(paragraph.notes, paragraph.pieces, ''), (a, b) => a + b)
        : null;
    return { pieces, emphasis, notes };
  }

  result(): DocxParagraph[] {
    while (this.paragraphs.length > 0) this.closeParagraph();
    // A deleted end with no paragraph after it to run on into: its text stands as it was.
    const left = this.runningOn;
    if (left) {
      this.runningOn = null;
      this.emit(left.paragraph, left.text);
    }
    return this.slots.flat();
  }
}

/** Per-piece lists of two texts, joined where the first's last piece meets the second's first. */
function meetPieces<T>(earlier: readonly T[], later: readonly T[], meet: (a: T, b: T) => T): T[] {
  const last = earlier.length - 1;
  return [...earlier.slice(0, last), meet(earlier[last], later[0]), ...later.slice(1)];
}

/** A per-piece list made as long as the pieces (it grows only as far as a piece that needed it). */
function perPiece<T>(list: readonly T[] | null, pieces: readonly string[], none: T): T[] {
  return pieces.map((_, i) => list?.[i] ?? none);
}

function skipPast(xml: string, from: number, terminator: string): number {
  const end = xml.indexOf(terminator, from);
  return end < 0 ? xml.length : end + terminator.length;
}

const NO_ATTRIBUTES: Attributes = Object.freeze({});

const isSpace = (code: number) => code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;

/** End of a tag, past quoted attribute values that may hold ">". */
function tagEnd(xml: string, from: number): number {
  let quote: string | null = null;
  for (let i = from; i < xml.length; i++) {
    const ch = xml[i];
    if (quote !== null) {
      if (ch === quote) quote = null;
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '>') return i;
  }
  return xml.length;
}

/** The paragraphs of the chunk a document embeds under a relationship id (none when it cannot be read). */
export type ChunkReader = (id: string) => readonly DocxParagraph[];

const NO_CHUNKS: ChunkReader = () => [];

/** `styles` are the document's named styles, whose capitals and indents its paragraphs inherit. */
export function parseDocumentXml(xml: string, styles: DocxStyles = NO_STYLES): DocxParagraph[] {
  return parseDocumentParts(xml, styles).paragraphs;
}

export interface DocumentPartsOptions {
  /** The embedded chunks' paragraphs. */
  chunks?: ChunkReader;
  /** Where hidden text is kept by id; a document embedded in another shares the outer one's. */
  hidden?: Map<string, string>;
}

/** The paragraphs, and the hidden text their references name, by id. */
export function parseDocumentParts(
  xml: string,
  styles: DocxStyles = NO_STYLES,
  options: DocumentPartsOptions = {},
): { paragraphs: DocxParagraph[]; hidden: ReadonlyMap<string, string>; unshown: readonly string[] } {
  const collector = new ParagraphCollector(styles, options.chunks ?? NO_CHUNKS, options.hidden ?? new Map(), xml.includes('<w:lastRenderedPageBreak'));
  let at = 0;
  while (at < xml.length) {
    const open = xml.indexOf('<', at);
    if (open < 0) {
      if (collector.takesText) collector.text(xml.slice(at));
      break;
    }
    if (open > at && collector.takesText) collector.text(xml.slice(at, open));
    if (xml.startsWith('<!--', open)) {
      at = skipPast(xml, open + 4, '-->');
    } else if (xml.startsWith('<![CDATA[', open)) {
      const end = xml.indexOf(']]>', open + 9);
      const stop = end < 0 ? xml.length : end;
      // Character data is taken as written: entity decoding must not touch it.
      collector.text(xml.slice(open + 9, stop).replace(/&/g, '&amp;'));
      at = stop + 3;
    } else if (xml.startsWith('<?', open)) {
      at = skipPast(xml, open + 2, '?>');
    } else if (xml.startsWith('<!', open)) {
      at = tagEnd(xml, open + 2) + 1;
    } else if (xml[open + 1] === '/') {
      const end = tagEnd(xml, open + 2);
      collector.end(xml.slice(open + 2, end).trim());
      at = end + 1;
    } else {
      const end = tagEnd(xml, open + 1);
      const selfClosing = xml.charCodeAt(end - 1) === 0x2f;
      const bodyEnd = selfClosing ? end - 1 : end;
      let nameEnd = open + 1;
      while (nameEnd < bodyEnd && !isSpace(xml.charCodeAt(nameEnd))) nameEnd++;
      const name = xml.slice(open + 1, nameEnd);
      const attributes = nameEnd < bodyEnd && READ_ATTRIBUTES.has(name) ? readAttributes(xml.slice(nameEnd, bodyEnd)) : NO_ATTRIBUTES;
      collector.start(name, attributes, selfClosing);
      at = end + 1;
    }
  }
  return { paragraphs: collector.result(), hidden: collector.hidden, unshown: collector.unshown };
}
