/*
 * Decides whether a page whose process ended starts again, and when it does not, builds the
 * writer's message and shows it in an error dialog whose answer exits the app with status 0.
 */
#include "lib/desktop/page_revival.h"

#include <gtk/gtk.h>

#include "commands/gtk_dialogs.h"
#include "lib/desktop/app.h"
#include "lib/desktop/page_dialogs.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

// The first end restarts; an end less than kTooSoon after the previous one gives up, and after
// that every call gives up. last_end_ moves on each call, so with ends at 0 s, 3 min and 4 min the
// second restarts and the third gives up.
AfterPageEnd PageRevival::page_ended(Clock::time_point now) {
  const bool again_soon = last_end_ && now - *last_end_ < kTooSoon;
  last_end_ = now;
  if (given_up_ || again_soon) {
    given_up_ = true;
    return AfterPageEnd::give_up;
  }
  return AfterPageEnd::start_again;
}

// Only out_of_memory has its own wording; crashed and ended_by_program share the other.
WriterMessage page_lost_message(PageEnd why) {
  std::string what = why == PageEnd::out_of_memory
                         ? "Quorvallen Writer's window ran out of memory twice in a short time and has to close."
                         : "Quorvallen Writer's window stopped working twice in a short time and has to close.";
  return {what + " Your script as last saved, and the last recovery copy of changes not yet saved, are safe on disk. "
                 "Start Quorvallen Writer again to go on.",
          {}};
}

namespace {

constexpr const char* kPageLostTitle = "Quorvallen Writer has to close";

void on_page_lost_answered(GtkDialog* dialog, gint, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  log::info(kLibTarget, "the writer was told the window has to close");
  static_cast<App*>(data)->exit(0);
}

}  // namespace

void tell_page_lost_and_exit(App& app, PageEnd why) {
  const WriterMessage message = page_lost_message(why);
  GtkWidget* dialog = commands::new_message_dialog(app.main_window(), GTK_MESSAGE_ERROR, kPageLostTitle, message.text);
  mark_program_dialog(dialog);
  commands::add_dialog_button(dialog, "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Every answer ends the program, the window's own close button on the message too.
  g_signal_connect(dialog, "response", G_CALLBACK(on_page_lost_answered), &app);
  gtk_widget_show(dialog);
}

}  // namespace qw::shell
