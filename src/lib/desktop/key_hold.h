#pragma once
// Keys held back while a mouse press is on its way to the page. The engine hands a press to the
// page only once the page has taken the moves before it, but sends keys at once, so on a busy
// page a key typed right after a click could be handled before the click, where the focus was.
// The rules, free of the toolkit: a press the page will report starts holding; keys met while
// holding wait, in order; the page's word that it got the press (or the deadline) gives them all
// back, each once.
// Times are the window system's event times: a key from before the press (the engine hands a key
// the page left alone back to the toolkit, a second time) is not held, so it never waits behind
// newer ones.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace qw::shell {

template <class Event>
class KeyHold {
 public:
  // A button press went to the page. The page hears of a press only when no other button was
  // down: a pointer goes down once, and a second button pressed while one is held reaches the page
  // as a move, so nothing would come to let keys go before the deadline. Answers whether keys are
  // now held for this press.
  bool press(std::uint32_t time, bool other_button_down) {
    if (other_button_down) return false;
    if (!holding_) since_ = time;
    holding_ = true;
    return true;
  }

  // Whether a key of this time would be held.
  bool holds(std::uint32_t time) const { return holding_ && static_cast<std::int32_t>(time - since_) >= 0; }

  // Answers the key back when it may go to the page now; otherwise keeps it.
  std::optional<Event> key(Event event, std::uint32_t time) {
    if (!holds(time)) return std::optional<Event>(std::move(event));
    held_.push_back(std::move(event));
    return std::nullopt;
  }

  // The page got the press, or it waited long enough: the held keys, oldest first.
  std::deque<Event> release() {
    holding_ = false;
    return std::exchange(held_, {});
  }

  bool holding() const { return holding_; }

 private:
  bool holding_ = false;
  std::uint32_t since_ = 0;
  std::deque<Event> held_;
};

}  // namespace qw::shell
