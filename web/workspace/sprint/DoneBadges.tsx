/** What each appearance shows in place of the time while the celebration lasts. */

export function ClassicDone() {
  return (
    <span className="sprint-done sprint-done--classic">
      <span className="sprint-done__word">Done!</span>
      <span className="sprint-done__dots" aria-hidden="true">
        {[0, 150, 300].map((delay) => (
          <span key={delay} className="sprint-done__dot" style={{ animationDelay: `${delay}ms` }} />
        ))}
      </span>
    </span>
  );
}

function Exclamation({ word }: { word: string }) {
  return (
    <span className="sprint-done sprint-done--burst">
      <span className="sprint-done__word">{word}</span>
      <span className="sprint-done__caption">Sprint done</span>
    </span>
  );
}

export function FuseDone() {
  return <Exclamation word="Boom!" />;
}

export function PopcornDone() {
  return <Exclamation word="Pop!" />;
}

export function TalentDone() {
  return (
    <span className="sprint-done sprint-done--talent">
      <span className="sprint-done__cue sprint-done__cue--1">Lights</span>
      <span className="sprint-done__cue sprint-done__cue--2">Camera</span>
      <span className="sprint-done__cue sprint-done__cue--3">Action!</span>
    </span>
  );
}
