// A long script of our own making for tests and benchmarks that need size: every element kind, a
// title page, and by default enough scenes for about 120 laid-out pages.

const PEOPLE = ['MARA', 'BEN', 'DR. OKAFOR', "JOE O'NEIL", 'THE DRIVER', 'NINA'];
const PLACES = ['KITCHEN', 'CITY STREET', "JOE'S BAR", 'HARBOUR', 'HOSPITAL CORRIDOR', 'CAR'];
const TIMES = ['DAY', 'NIGHT', 'DAWN', 'CONTINUOUS', 'MOMENTS LATER'];

function scene(n: number): string {
  const who = PEOPLE[n % PEOPLE.length];
  const other = PEOPLE[(n + 1) % PEOPLE.length];
  const place = PLACES[n % PLACES.length];
  const time = TIMES[n % TIMES.length];
  const prefix = n % 7 === 3 ? 'EXT.' : n % 11 === 5 ? 'INT./EXT.' : 'INT.';
  const heading = n % 13 === 12 ? `.${place.toLowerCase()} #${n + 1}#` : `${prefix} ${place} - ${time}`;
  const parts = [
    n % 10 === 0 ? `# Sequence ${n / 10 + 1}\n\n= The story turns, scene ${n + 1}.\n` : '',
    heading,
    '',
    `${who} (30s, restless) crosses the room and stops at the window. Rain runs down the glass in *long* streaks; ` +
      `somewhere below, a car alarm starts and stops. ${other} watches from the doorway.`,
    '',
    `${who}`,
    '(quietly)',
    `You said you would be here by nine. It is past eleven and the _phone_ has not rung once.`,
    '',
    `${other} (CONT'D)`,
    `I know. I'm sorry.`,
    '(beat)',
    `The ferry was late, the road was closed, and I had to walk the last mile in the dark.`,
    'Does that count for anything?',
    '',
    n % 2 === 0 ? `${who}` : `@${who.charAt(0)}${who.slice(1).toLowerCase()}`,
    'Not tonight.',
    '',
    `${other} ^`,
    'Then when?',
    '',
    n % 4 === 0 ? '~Row, row, row your boat\n~Gently down the stream' : '!They stand in silence. Neither moves.',
    '',
    n % 5 === 2 ? '[[Check the timing of this beat with the editor.]]' : 'A long pause. The alarm again.',
    '',
    n % 9 === 4 ? '/* An older version of the exchange,\nkept for now. */' : `${who} sits down.`,
    '',
    n % 6 === 1 ? '> THE END OF THE BEGINNING <' : `${other} follows, slowly.`,
    '',
    n % 3 === 2 ? 'CUT TO:' : n % 8 === 7 ? '> SMASH CUT TO:' : `${who} turns off the light.`,
    '',
    n % 17 === 16 ? '===' : '',
  ];
  return parts.join('\n');
}

export function longScript(scenes = 185): string {
  const title = 'Title: The Long Night\nCredit: written by\nAuthor: A. Writer\nDraft date: 1 May 2025\nContact:\n   1 Quay Road\n   Harbour Town\n\n';
  const body: string[] = [];
  for (let n = 0; n < scenes; n++) body.push(scene(n));
  return title + 'FADE IN:\n\n' + body.join('\n') + '\nFADE OUT.\n';
}
