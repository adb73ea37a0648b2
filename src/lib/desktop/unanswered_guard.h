#pragma once
// Close and Quit go to the page, whose guard asks about unsaved text. A page that cannot run them
// (its process stopped, or starved of the processor) left both doing nothing, with no word, for as
// long as it stayed so. Once a request has gone unheard for a few seconds the writer is told, in a
// message of the program's own, what is safe on disk, and chooses to wait or to close; should the
// page hear meanwhile, the message goes and the page's own guard asks as usual.

#include <chrono>
#include <optional>
#include <string>

#include "lib/app_handle.h"
#include "lib/glib_ptr.h"

typedef struct _GtkWidget GtkWidget;

namespace qw::shell {

class App;

enum class GuardRequest { close, quit };

// What the watch asks of the window after each event.
enum class WatchSays { nothing, tell, take_back };

// The decisions, apart from the clock and the window: which requests the page has not heard since
// when, and whether the writer is being told.
class GuardRequestWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough that a busy page hears in time, short enough that the writer does not press again.
  static constexpr Clock::duration kWait = std::chrono::seconds(3);

  // A close or quit request sent to the page at `now`: `tell` when one has already gone unheard
  // for kWait (the writer chose to wait, then pressed again).
  WatchSays sent(Clock::time_point now);
  // The wait armed by `sent` ran out at `now`: `tell` when a request is still unheard for kWait.
  WatchSays waited(Clock::time_point now);
  // The page ran a request: `take_back` the message if it shows.
  WatchSays heard();
  // The writer chose to wait: the message has gone; the request stays unheard.
  void writer_waits();
  // The page's process ended: what it had not heard went with it.
  WatchSays page_ended();

  bool telling() const { return telling_; }
  // When `waited` should next be asked: a whole wait after the oldest unheard request; none while
  // the writer is told or nothing is unheard.
  std::optional<Clock::time_point> due() const;

 private:
  std::optional<Clock::time_point> unheard_since_;
  bool telling_ = false;
};

// What becomes of a close or quit request by the state of the page's process.
enum class GuardDelivery {
  end_now,  // no page to ask: nothing unsaved is left in it
  hold,     // a page that does not listen yet: asked once it does (keys it holds may be unsaved)
  send,
};
GuardDelivery guard_delivery(bool page_alive, bool page_listens);

// The message.
WriterMessage page_not_answering_message();
// Its button that ends the program, by the request the writer made.
std::string close_now_label(GuardRequest request);

// The watch in the window (main thread).
class UnansweredGuard {
 public:
  explicit UnansweredGuard(App& app) : app_(app) {}
  ~UnansweredGuard();
  UnansweredGuard(const UnansweredGuard&) = delete;
  UnansweredGuard& operator=(const UnansweredGuard&) = delete;

  // A close or quit request is on its way to the page.
  void sent(GuardRequest request);
  // The page ran one.
  void heard();
  // The page's process ended.
  void page_ended();

 private:
  static int on_wait_over(void* self);
  static void on_answer(GtkWidget* dialog, int response, void* self);
  void follow(WatchSays says);
  void arm_wait();
  void tell();
  void take_back();
  void forget_message();

  App& app_;
  GuardRequestWatch watch_;
  GuardRequest last_request_ = GuardRequest::close;
  GtkWidget* message_ = nullptr;
  unsigned wait_source_ = 0;
};

}  // namespace qw::shell
