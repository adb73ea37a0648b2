// Screenplay and production vocabulary the checker should never flag. Added at every load,
// before the writer's own dictionary.
export const BUILT_IN_WORDS: readonly string[] = [
  'Quorvallen', 'adr', 'flashforward', 'intercut', 'logline', 'loglines', 'postlap', 'prelap',
  'screenplay', 'screenplays', 'screenwriter', 'screenwriters', 'sfx', 'slugline', 'sluglines',
  'sotto', 'steadicam', 'timecut', 'unfilmable', 'voce', 'voiceover', 'voiceovers',
  'b.g.', 'f.g.', 'o.c.', 'o.s.', 'oc', 'os', 'p.a.', 'p.o.v.', 'pov', 'v.o.', 'vo',
  'dop', 'ews', 'mcu', 'mws', 'ots', 'vfx', 'bluescreen', 'greenscreen', 'walkie', 'walkies',
  'defib', 'heh', 'hm', 'lol', 'mhm', 'mmm', 'omg', 'oof', 'perp', 'perps', 'pfft', 'tsk',
  'whaddya', 'wifi',
];
