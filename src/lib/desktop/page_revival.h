#pragma once
// What the window does when the page's process ends while it is open: the page starts again, and
// its launch finds what the native side holds (the recovery copy, the last script, the file). A
// page that ends again soon after would only end again: then the writer is told, and the program
// ends on their OK.

#include <chrono>
#include <optional>
#include <string>

#include "lib/app_handle.h"

namespace qw::shell {

class App;

// Why the engine says the page's process ended.
enum class PageEnd { crashed, out_of_memory, ended_by_program };

enum class AfterPageEnd { start_again, give_up };

class PageRevival {
 public:
  using Clock = std::chrono::steady_clock;
  // A second end this soon after the first is taken as one that will come again: opening the
  // largest script takes some 20 s on a loaded machine, so a page dying on its open dies well within.
  static constexpr Clock::duration kTooSoon = std::chrono::minutes(2);

  AfterPageEnd page_ended(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_end_;
  bool given_up_ = false;
};

// The writer's message when the page will not be started again.
WriterMessage page_lost_message(PageEnd why);

// Main thread. Shows `page_lost_message` over the window; the program ends when it is answered.
void tell_page_lost_and_exit(App& app, PageEnd why);

}  // namespace qw::shell
