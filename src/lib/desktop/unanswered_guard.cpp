/*
 * Tracks Close and Quit requests the page has not run and, once one has gone unheard for
 * GuardRequestWatch::kWait, shows the writer a warning with Wait and Close Now buttons.
 * GuardRequestWatch holds only the decision state: since when a request is unheard, and whether
 * the writer is being told. UnansweredGuard feeds it the clock, arms a single GLib timeout for the
 * watch's due time, and turns each WatchSays into showing or destroying the dialog. The writer's
 * answer comes back through on_answer: Wait goes to the watch, while Close Now ends the page's
 * process and destroys the main window.
 */
#include "lib/desktop/unanswered_guard.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "commands/gtk_dialogs.h"
#include "lib/desktop/app.h"
#include "lib/desktop/page_dialogs.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

WatchSays GuardRequestWatch::sent(Clock::time_point now) {
  // Only the first unheard request sets the time, so later presses never restart the wait.
  if (!unheard_since_) unheard_since_ = now;
  // A press after the writer chose to wait finds the time long past and tells at once.
  return waited(now);
}

WatchSays GuardRequestWatch::waited(Clock::time_point now) {
  // Sent at 0: waited at 2.999 s gives nothing, at 3 s it tells, then nothing more until heard or
  // writer_waits clears telling_.
  if (telling_ || !unheard_since_ || now - *unheard_since_ < kWait) return WatchSays::nothing;
  telling_ = true;
  return WatchSays::tell;
}

WatchSays GuardRequestWatch::heard() {
  // Only the oldest time is kept, so hearing one request counts every unheard one as heard.
  unheard_since_.reset();
  if (!telling_) return WatchSays::nothing;
  telling_ = false;
  return WatchSays::take_back;
}

std::optional<GuardRequestWatch::Clock::time_point> GuardRequestWatch::due() const {
  // No timeout is needed while the message shows or nothing is unheard.
  if (telling_ || !unheard_since_) return std::nullopt;
  return *unheard_since_ + kWait;
}

// unheard_since_ is kept, so the next sent or waited tells again at once.
void GuardRequestWatch::writer_waits() { telling_ = false; }

// An ended page counts as having heard: its requests went with it, and a showing message is taken
// back.
WatchSays GuardRequestWatch::page_ended() { return heard(); }

GuardDelivery guard_delivery(bool page_alive, bool page_listens) {
  if (!page_alive) return GuardDelivery::end_now;
  return page_listens ? GuardDelivery::send : GuardDelivery::hold;
}

WriterMessage page_not_answering_message() {
  return {"Quorvallen Writer's window is not answering, so it cannot ask about unsaved changes. Your script as "
          "last saved and the last recovery copy are safe on disk.\n\n"
          "Wait for the window to answer, or close it now: closing loses only what was typed since the last save "
          "or recovery copy.",
          {}};
}

std::string close_now_label(GuardRequest request) {
  return request == GuardRequest::quit ? "Quit Now" : "Close Now";
}

namespace {

constexpr const char* kTitle = "Quorvallen Writer is not answering";
constexpr int kCloseNow = GTK_RESPONSE_ACCEPT;
constexpr int kWaitForIt = GTK_RESPONSE_CANCEL;

}  // namespace

UnansweredGuard::~UnansweredGuard() {
  // A pending timeout would otherwise call on_wait_over with a freed this.
  if (wait_source_) g_source_remove(wait_source_);
  if (message_) g_object_remove_weak_pointer(G_OBJECT(message_), reinterpret_cast<gpointer*>(&message_));
}

void UnansweredGuard::sent(GuardRequest request) {
  last_request_ = request;
  follow(watch_.sent(GuardRequestWatch::Clock::now()));
  arm_wait();
}

void UnansweredGuard::arm_wait() {
  const auto due = watch_.due();
  // One timeout at a time: an armed one is left alone, and on_wait_over arms again for a later due
  // time.
  if (!due || wait_source_) return;
  // Rounded up so the timeout never fires before due time (2.4 ms left gives 3 ms); a due time
  // already past gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - GuardRequestWatch::Clock::now()).count();
  wait_source_ = g_timeout_add(static_cast<guint>(std::max<long long>(left, 0)), on_wait_over, this);
}

void UnansweredGuard::heard() { follow(watch_.heard()); }

void UnansweredGuard::page_ended() { follow(watch_.page_ended()); }

int UnansweredGuard::on_wait_over(void* data) {
  auto* self = static_cast<UnansweredGuard*>(data);
  // Cleared first, since returning G_SOURCE_REMOVE ends this source and arm_wait below must see
  // none armed.
  self->wait_source_ = 0;
  self->follow(self->watch_.waited(GuardRequestWatch::Clock::now()));
  // A request sent after the one this wait was for, the first having been heard.
  self->arm_wait();
  return G_SOURCE_REMOVE;
}

void UnansweredGuard::follow(WatchSays says) {
  if (says == WatchSays::tell) tell();
  if (says == WatchSays::take_back) take_back();
}

void UnansweredGuard::tell() {
  // Without a window nothing shows, though the watch already counts as telling.
  if (!app_.main_window()) return;
  log::warn(kLibTarget, std::string("the window has not answered ") +
                            (last_request_ == GuardRequest::quit ? "Quit" : "Close") + ": the writer is told");
  const WriterMessage message = page_not_answering_message();
  message_ = commands::new_message_dialog(app_.main_window(), GTK_MESSAGE_WARNING, kTitle, message.text);
  mark_program_dialog(message_);
  // The program's own labels, with access keys (Alt+W, Alt+C or Alt+Q).
  gtk_dialog_add_button(GTK_DIALOG(message_), "_Wait", kWaitForIt);
  gtk_dialog_add_button(GTK_DIALOG(message_), ("_" + close_now_label(last_request_)).c_str(), kCloseNow);
  // A writer still typing when it comes up must not close with a Return.
  gtk_dialog_set_default_response(GTK_DIALOG(message_), kWaitForIt);
  g_signal_connect(message_, "response", G_CALLBACK(on_answer), this);
  // Gone with the window too.
  g_object_add_weak_pointer(G_OBJECT(message_), reinterpret_cast<gpointer*>(&message_));
  gtk_widget_show(message_);
}

void UnansweredGuard::forget_message() {
  if (!message_) return;
  GtkWidget* message = message_;
  // Removed before destroying, so destruction does not reach back into message_.
  g_object_remove_weak_pointer(G_OBJECT(message), reinterpret_cast<gpointer*>(&message_));
  message_ = nullptr;
  gtk_widget_destroy(message);
}

void UnansweredGuard::take_back() {
  if (!message_) return;
  log::info(kLibTarget, "the window answered: its own guard asks");
  forget_message();
}

void UnansweredGuard::on_answer(GtkWidget* dialog, int response, void* data) {
  auto* self = static_cast<UnansweredGuard*>(data);
  // A response from a dialog that is no longer the current message is ignored.
  if (self->message_ != dialog) return;
  self->forget_message();
  // Any answer but Close Now, closing the dialog included, counts as choosing to wait.
  if (response != kCloseNow) {
    log::info(kLibTarget, "the writer waits for the window");
    self->watch_.writer_waits();
    return;
  }
  log::warn(kLibTarget, "the writer closes the window that is not answering");
  // A stopped process could not end itself once the program has gone: it is ended first.
  if (WebKitWebView* view = self->app_.main_view()) webkit_web_view_terminate_web_process(view);
  self->app_.destroy_main_window();
}

}  // namespace qw::shell
