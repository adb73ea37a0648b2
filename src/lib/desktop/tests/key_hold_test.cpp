/*
 * Checks KeyHold, which holds keys that arrive after a button press until the press is released,
 * then hands them back in arrival order. delivered replays a script of steps through one KeyHold.
 * A key that key() returns reaches the page at once. Keys returned by release() arrive as a batch.
 * The cases cover key times equal to, before and wrapped past the press time, repeated presses and
 * releases, and presses made while another button is down, which hold nothing. A last test uses a
 * move-only payload to show that held keys are moved, not copied.
 */
#include "lib/desktop/key_hold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw::shell {
namespace {

struct Step {
  std::string what;  // "press", "chord" (a press with another button down), "release", or a key's name
  // The 32-bit event time that key() compares against the press that started the hold.
  std::uint32_t time = 0;
};

// Answers the keys in the order they reach the page.
std::vector<std::string> delivered(const std::vector<Step>& steps) {
  KeyHold<std::string> hold;
  std::vector<std::string> out;
  for (const auto& step : steps) {
    if (step.what == "press" || step.what == "chord") {
      // The second argument marks a press made while another button is down.
      hold.press(step.time, step.what == "chord");
    } else if (step.what == "release") {
      for (auto& key : hold.release()) out.push_back(std::move(key));
    } else if (auto now = hold.key(step.what, step.time)) {
      out.push_back(*now);
    }
  }
  return out;
}

TEST(KeyHold, KeysReachThePageInOrderEachOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
  };
  // In the wrap case, the press at 0xFFFFFFF0 is before the key at 5 once the counter wraps, so
  // "w" is held. In the "old" case, time 9 comes before the press at 10, so it goes at once, ahead
  // of the held "w".
  const std::vector<Case> cases = {
      {"no press: keys go at once", {{"a", 1}, {"b", 2}}, {"a", "b"}},
      {"keys after a press wait for the release", {{"a", 1}, {"press", 2}, {"b", 3}, {"c", 4}}, {"a"}},
      {"released in order, then keys go at once",
       {{"press", 1}, {"w", 2}, {"o", 3}, {"release"}, {"r", 4}, {"d", 5}},
       {"w", "o", "r", "d"}},
      {"a key of the press's own time waits", {{"press", 7}, {"w", 7}, {"release"}}, {"w"}},
      {"a second press keeps holding from the first",
       {{"press", 10}, {"a", 11}, {"press", 12}, {"b", 13}, {"release"}, {"c", 14}},
       {"a", "b", "c"}},
      {"a key from before the press, handed back by the engine, is not held",
       {{"press", 10}, {"w", 11}, {"old", 9}, {"release"}},
       {"old", "w"}},
      {"times wrap around", {{"press", 0xFFFFFFF0u}, {"w", 5}, {"release"}, {"o", 6}}, {"w", "o"}},
      {"a release with nothing held delivers nothing twice", {{"press", 1}, {"a", 2}, {"release"}, {"release"}, {"b", 3}}, {"a", "b"}},
      {"a press after a release holds again",
       {{"press", 1}, {"a", 2}, {"release"}, {"press", 3}, {"b", 4}, {"c", 5}, {"release"}},
       {"a", "b", "c"}},
      // The page hears of no second button's press, so nothing would let keys go before the deadline.
      {"a press with another button down holds nothing", {{"chord", 5}, {"a", 6}, {"b", 7}}, {"a", "b"}},
      {"a second button while the first's press is on its way keeps the first's hold",
       {{"press", 10}, {"a", 11}, {"chord", 12}, {"b", 13}, {"release"}, {"c", 14}},
       {"a", "b", "c"}},
      {"a second button after the first's press was reported holds nothing",
       {{"press", 10}, {"release"}, {"chord", 12}, {"a", 13}},
       {"a"}},
      {"a press once every button is up holds again",
       {{"press", 1}, {"release"}, {"chord", 2}, {"press", 3}, {"a", 4}, {"release"}, {"b", 5}},
       {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(delivered(c.steps), c.expected) << c.name;
}

TEST(KeyHold, HoldsEventsThatOnlyMove) {
  KeyHold<std::unique_ptr<int>> hold;
  // press() reports whether it began a hold. A chord press returns false and leaves nothing held.
  EXPECT_FALSE(hold.press(1, true));
  EXPECT_FALSE(hold.holding());
  EXPECT_TRUE(hold.press(1, false));
  EXPECT_FALSE(hold.key(std::make_unique<int>(1), 2).has_value());
  EXPECT_FALSE(hold.key(std::make_unique<int>(2), 3).has_value());
  EXPECT_TRUE(hold.holding());
  auto held = hold.release();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(*held[0], 1);
  EXPECT_EQ(*held[1], 2);
  EXPECT_FALSE(hold.holding());
  // A release empties the hold, so a second release gives back nothing.
  EXPECT_TRUE(hold.release().empty());
}

}  // namespace
}  // namespace qw::shell
