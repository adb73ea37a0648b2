// A Word screenplay of our own making for the import benchmarks: the long script's elements as
// plain paragraphs, indented the way writers set a script up in a word processor, with empty
// paragraphs between elements.

import { strToU8, zipSync } from 'fflate';
import { groupScriptBlocks } from '../screenplay/scriptModel';
import { stripMarkup } from '../screenplay/pages/textLayout';
import { parseFountainDocument } from '../screenplay/parse';
import type { DialogueUnit } from '../screenplay/blockTypes';

const TWIPS_PER_POINT = 20;
const INDENT = { character: 158.4, parenthetical: 115.2, dialogue: 72 } as const;

function escape(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function paragraph(text: string, props = ''): string {
  const runs = escape(stripMarkup(text))
    .split('\n')
    .map((line) => `<w:r><w:t xml:space="preserve">${line}</w:t></w:r>`)
    .join('<w:r><w:br/></w:r>');
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${runs}</w:p>`;
}

const indented = (points: number) => `<w:ind w:left="${Math.round(points * TWIPS_PER_POINT)}"/>`;

function speech(unit: DialogueUnit): string[] {
  const out = [paragraph(unit.characterName + (unit.extension ? ` ${unit.extension}` : ''), indented(INDENT.character))];
  for (const part of unit.parts) {
    const indent = part.type === 'parenthetical' ? INDENT.parenthetical : INDENT.dialogue;
    out.push(paragraph(part.text ?? '', indented(indent)));
  }
  return out;
}

export function wordScript(fountain: string): Uint8Array {
  const { blocks } = groupScriptBlocks(parseFountainDocument(fountain).tokens);
  const paragraphs: string[] = [];
  for (const block of blocks) {
    let element: string[] = [];
    if (block.kind === 'dialogue') element = speech(block.unit);
    else if (block.kind === 'dual_dialogue') element = [...block.columns[0], ...block.columns[1]].flatMap(speech);
    else if (block.kind === 'element') {
      const { type, text = '' } = block.token;
      if (type === 'scene_heading') element = [paragraph(text.toUpperCase())];
      else if (type === 'transition') element = [paragraph(text, '<w:jc w:val="right"/>')];
      else if (type === 'centered') element = [paragraph(text, '<w:jc w:val="center"/>')];
      else if (type === 'action' || type === 'lyrics') element = [paragraph(text)];
      else if (type === 'page_break') element = ['<w:p><w:r><w:br w:type="page"/></w:r></w:p>'];
    }
    if (element.length > 0) paragraphs.push(...element, '<w:p/>');
  }
  const xml =
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' +
    paragraphs.join('') +
    '</w:body></w:document>';
  return zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(xml) });
}
