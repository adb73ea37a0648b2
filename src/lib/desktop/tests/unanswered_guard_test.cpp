// Close and Quit sent to a page that does not run them: the writer is told after a few seconds,
// never before, the message goes when the page answers, and a writer who waits is not asked again
// until they press again.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "lib/desktop/unanswered_guard.h"

namespace qw::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = GuardRequestWatch::Clock;

enum class Event { sent, waited, heard, writer_waits, page_ended };

struct Step {
  Event event;
  Clock::duration at;  // since the first request
  WatchSays expected;
};

struct Sequence {
  const char* what;
  std::vector<Step> steps;
  bool telling_at_end;
};

TEST(UnansweredGuard, TellsTheWriterOnlyOfARequestUnheardForTheWholeWait) {
  constexpr auto sent = Event::sent;
  constexpr auto waited = Event::waited;
  constexpr auto heard = Event::heard;
  constexpr auto nothing = WatchSays::nothing;
  constexpr auto tell = WatchSays::tell;
  constexpr auto take_back = WatchSays::take_back;
  constexpr auto wait = GuardRequestWatch::kWait;
  const Sequence cases[] = {
      {"heard at once", {{sent, {}, nothing}, {heard, milliseconds(5), nothing}, {waited, wait, nothing}}, false},
      {"unheard for the wait", {{sent, {}, nothing}, {waited, wait, tell}}, true},
      {"heard just before the wait ran out",
       {{sent, {}, nothing}, {heard, wait - milliseconds(1), nothing}, {waited, wait, nothing}},
       false},
      {"the page answers while the writer is told",
       {{sent, {}, nothing}, {waited, wait, tell}, {heard, wait + seconds(20), take_back}},
       false},
      // A second press does not restart the wait, nor tell twice.
      {"pressed again while unheard",
       {{sent, {}, nothing}, {sent, seconds(2), nothing}, {waited, wait, tell}, {sent, wait + seconds(1), nothing},
        {waited, seconds(2) + wait, nothing}},
       true},
      {"the writer waits, then the page answers",
       {{sent, {}, nothing}, {waited, wait, tell}, {Event::writer_waits, wait + seconds(1), nothing},
        {heard, seconds(60), nothing}},
       false},
      // Pressed again after choosing to wait: the page has long been silent, so at once.
      {"the writer waits, then presses again",
       {{sent, {}, nothing}, {waited, wait, tell}, {Event::writer_waits, wait + seconds(1), nothing},
        {sent, seconds(30), tell}},
       true},
      {"the page ends while the writer is told",
       {{sent, {}, nothing}, {waited, wait, tell}, {Event::page_ended, seconds(5), take_back}, {waited, seconds(9), nothing}},
       false},
      // A new page hears afresh: the old page's silence is not held against it.
      {"a request to a new page after the old one ended unheard",
       {{sent, {}, nothing}, {Event::page_ended, seconds(1), nothing}, {sent, seconds(20), nothing},
        {waited, seconds(20) + wait - milliseconds(1), nothing}, {waited, seconds(20) + wait, tell}},
       true},
      // Held for a page that did not listen yet, which then ended: the next page is waited for afresh.
      {"held, the page ends, the next page never listens",
       {{sent, {}, nothing}, {Event::page_ended, seconds(1), nothing}, {sent, seconds(1), nothing},
        {waited, seconds(1) + wait, tell}},
       true},
      // Held, then delivered once the page listens: the wait runs from the writer's press.
      {"held, delivered when the page listens, then unheard",
       {{sent, {}, nothing}, {sent, seconds(2), nothing}, {waited, wait, tell}},
       true},
      {"heard, then a later request unheard",
       {{sent, {}, nothing}, {heard, milliseconds(10), nothing}, {sent, seconds(40), nothing},
        {waited, seconds(40) + wait, tell}},
       true},
  };
  for (const Sequence& c : cases) {
    SCOPED_TRACE(c.what);
    GuardRequestWatch watch;
    const Clock::time_point start{};
    for (const Step& step : c.steps) {
      WatchSays got = WatchSays::nothing;
      switch (step.event) {
        case Event::sent: got = watch.sent(start + step.at); break;
        case Event::waited: got = watch.waited(start + step.at); break;
        case Event::heard: got = watch.heard(); break;
        case Event::writer_waits: watch.writer_waits(); break;
        case Event::page_ended: got = watch.page_ended(); break;
      }
      EXPECT_EQ(got, step.expected) << "at " << std::chrono::duration_cast<milliseconds>(step.at).count() << " ms";
    }
    EXPECT_EQ(watch.telling(), c.telling_at_end);
  }
}

TEST(UnansweredGuard, TheNextLookIsAWholeWaitAfterTheOldestUnheardRequest) {
  GuardRequestWatch watch;
  const Clock::time_point start{};
  EXPECT_EQ(watch.due(), std::nullopt);
  watch.sent(start);
  watch.sent(start + seconds(1));
  EXPECT_EQ(watch.due(), start + GuardRequestWatch::kWait);
  // Heard, then pressed again: the look armed for the first comes too early for the second.
  watch.heard();
  watch.sent(start + seconds(2));
  EXPECT_EQ(watch.waited(start + GuardRequestWatch::kWait), WatchSays::nothing);
  EXPECT_EQ(watch.due(), start + seconds(2) + GuardRequestWatch::kWait);
  EXPECT_EQ(watch.waited(start + seconds(2) + GuardRequestWatch::kWait), WatchSays::tell);
  EXPECT_EQ(watch.due(), std::nullopt);  // told: nothing more to look for
}

TEST(UnansweredGuard, ARequestWaitsForAPageThatDoesNotListenYet) {
  struct Case {
    const char* what;
    bool alive;
    bool listens;
    GuardDelivery expected;
  };
  // Ended at once only with no page: before it listens, its first screen may hold typed keys.
  const Case cases[] = {
      {"no page", false, false, GuardDelivery::end_now},
      {"a page that does not listen yet", true, false, GuardDelivery::hold},
      {"a page that listens", true, true, GuardDelivery::send},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(guard_delivery(c.alive, c.listens), c.expected);
  }
}

TEST(UnansweredGuard, TheMessageSaysWhatIsSafeAndWhatClosingLoses) {
  const std::string text = page_not_answering_message().text;
  for (const char* part : {"not answering", "as last saved", "recovery copy", "safe on disk", "Wait",
                           "loses only what was typed since the last save or recovery copy"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(close_now_label(GuardRequest::close), "Close Now");
  EXPECT_EQ(close_now_label(GuardRequest::quit), "Quit Now");
}

}  // namespace
}  // namespace qw::shell
