// A page whose process ends is started again once; one that ends again soon is not, and the writer
// is told what is safe.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "lib/desktop/page_revival.h"

namespace qw::shell {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

struct Ends {
  const char* what;
  std::vector<PageRevival::Clock::duration> at;  // since the program started
  std::vector<AfterPageEnd> expected;
};

TEST(PageRevival, StartsAgainUnlessTheLastEndWasTooSoon) {
  constexpr auto again = AfterPageEnd::start_again;
  constexpr auto stop = AfterPageEnd::give_up;
  const Ends cases[] = {
      {"the first end", {seconds(5)}, {again}},
      {"a second end at once", {seconds(5), seconds(6)}, {again, stop}},
      {"a second end just inside the window", {minutes(10), minutes(10) + PageRevival::kTooSoon - seconds(1)},
       {again, stop}},
      {"a second end long after the first", {minutes(1), minutes(1) + PageRevival::kTooSoon}, {again, again}},
      {"ends spaced apart all the session", {minutes(1), minutes(30), minutes(90), minutes(200)},
       {again, again, again, again}},
      {"spaced, then two close together", {minutes(1), minutes(30), minutes(30) + seconds(20)}, {again, again, stop}},
      // Once given up, nothing starts it again, however long after.
      {"after giving up", {seconds(1), seconds(2), minutes(60)}, {again, stop, stop}},
  };
  for (const Ends& c : cases) {
    SCOPED_TRACE(c.what);
    PageRevival revival;
    const PageRevival::Clock::time_point start{};
    std::vector<AfterPageEnd> got;
    for (auto at : c.at) got.push_back(revival.page_ended(start + at));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(PageRevival, TheMessageSaysWhyWhatIsSafeAndWhatToDo) {
  for (PageEnd why : {PageEnd::crashed, PageEnd::out_of_memory, PageEnd::ended_by_program}) {
    const std::string text = page_lost_message(why).text;
    EXPECT_NE(text.find("safe on disk"), std::string::npos) << text;
    EXPECT_NE(text.find("Start Quorvallen Writer again"), std::string::npos) << text;
    EXPECT_EQ(text.find("out of memory") != std::string::npos, why == PageEnd::out_of_memory) << text;
  }
}

}  // namespace
}  // namespace qw::shell
