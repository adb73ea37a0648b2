/*
 * Carries out "plugin:" service requests, given the scope granted to each, and answers each
 * through its responder. serve_service dispatches on the exact request name and reads arguments
 * through arg, which rejects the request itself on a bad argument, so callers just return. Results
 * go back as JSON text. Opening an address checks the URL against the granted scope and completes
 * later through open_uri. A message dialog completes when the user answers, through a heap record
 * that the response handler frees. Names not handled here are rejected with "Command <name> not
 * found".
 */
#include "lib/services.h"

#include <gtk/gtk.h>

#include "lib/app.h"
#include "lib/arguments.h"
#include "lib/opener.h"
#include "log/log.h"

namespace qw::shell {
namespace {

// Reads one argument of a service request with the channel's texts; rejects on failure.
std::optional<ArgValue> arg(const IpcRequest& request, const ResponderPtr& responder, std::string_view key,
                            ArgKind kind) {
  auto value = read_argument(request, ArgSpec{key, kind});
  // Once the request is rejected here, the caller must not answer it again.
  if (!value) {
    responder->reject_text(value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

std::optional<std::string> text_of(const ArgValue& value) {
  // Null and other non-text values give nullopt, so optional texts take their defaults.
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return std::nullopt;
}

// Levels 1, 2, 4 and 5 give trace, debug, warn and error; a missing or non-unsigned level, a body
// that is not an object, and any other number, such as 0 or 6, give info.
log::Level level_of(const nlohmann::json* body) {
  std::uint64_t number = 3;
  if (body && body->is_object()) {
    auto it = body->find("level");
    if (it != body->end() && it->is_number_unsigned()) number = it->get<std::uint64_t>();
  }
  switch (number) {
    case 1: return log::Level::trace;
    case 2: return log::Level::debug;
    case 4: return log::Level::warn;
    case 5: return log::Level::error;
    default: return log::Level::info;
  }
}

struct DialogPending {
  ResponderPtr responder;
};

void dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogPending> pending(static_cast<DialogPending*>(data));
  // Only the OK button resolves "true"; cancel, closing the dialog and any other response resolve
  // "false".
  pending->responder->resolve(response == GTK_RESPONSE_OK ? "true" : "false");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(App& app, const IpcRequest& request, const ResponderPtr& responder) {
  auto message = arg(request, responder, "message", ArgKind::string);
  if (!message) return;
  auto title = arg(request, responder, "title", ArgKind::string_or_null);
  if (!title) return;
  auto kind = arg(request, responder, "kind", ArgKind::string_or_null);
  if (!kind) return;
  auto ok_label = arg(request, responder, "okLabel", ArgKind::string_or_null);
  if (!ok_label) return;
  auto cancel_label = arg(request, responder, "cancelLabel", ArgKind::string_or_null);
  if (!cancel_label) return;

  // Any kind other than "warning" or "error", including null, gives an info dialog.
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (text_of(*kind) == "warning") type = GTK_MESSAGE_WARNING;
  if (text_of(*kind) == "error") type = GTK_MESSAGE_ERROR;
  // "%s" keeps the message text from being read as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(app.main_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", std::get<std::string>(*message).c_str());
  if (auto t = text_of(*title)) gtk_window_set_title(GTK_WINDOW(dialog), t->c_str());
  auto cancel = text_of(*cancel_label);
  if (cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel->c_str(), GTK_RESPONSE_CANCEL);
  // OK is added after cancel and made the default; a null okLabel gives the label "OK".
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(*ok_label).value_or("OK").c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Keeps the responder alive until the dialog answers; dialog_response takes and frees the
  // record.
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), new DialogPending{responder});
  // Returns without answering; the request is resolved later from dialog_response.
  gtk_widget_show(dialog);
}

}  // namespace

std::string page_log_target(const std::string& location) {
  // An empty location gives "webview"; "main.js" gives "webview::main.js".
  return location.empty() ? std::string("webview") : "webview::" + location;
}

void serve_service(App& app, const IpcRequest& request, const GrantedScope& scope, const ResponderPtr& responder) {
  const std::string& name = request.name;
  if (name == "plugin:app|version") {
    responder->resolve(json_string(app.context().package.version));
  } else if (name == "plugin:window|set_title") {
    auto title = arg(request, responder, "title", ArgKind::string);
    if (!title) return;
    // With no main window the title is dropped, but the request still resolves.
    if (app.main_window()) gtk_window_set_title(app.main_window(), std::get<std::string>(*title).c_str());
    responder->resolve("null");
  } else if (name == "plugin:window|destroy") {
    // Answered before the window is destroyed, so the reply is sent first.
    responder->resolve("null");
    app.destroy_main_window();
  } else if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
    auto event = arg(request, responder, "event", ArgKind::string);
    if (!event) return;
    if (name == "plugin:event|listen") app.listen(std::get<std::string>(*event));
    else app.unlisten(std::get<std::string>(*event));
    responder->resolve("null");
  } else if (name == "plugin:log|log") {
    auto message = arg(request, responder, "message", ArgKind::string);
    if (!message) return;
    auto location = arg(request, responder, "location", ArgKind::string_or_null);
    if (!location) return;
    // The level is read from the raw JSON body, not through arg, so a bad level is never rejected.
    log::write(level_of(request.json()), page_log_target(text_of(*location).value_or("")),
               std::get<std::string>(*message));
    responder->resolve("null");
  } else if (name == "plugin:opener|open_url") {
    auto url = arg(request, responder, "url", ArgKind::string);
    if (!url) return;
    auto with = arg(request, responder, "with", ArgKind::string_or_null);
    if (!with) return;
    const std::string& address = std::get<std::string>(*url);
    // The app name counts only in the scope check; open_uri always uses the default handler.
    auto allowed = check_open_url(scope, address, text_of(*with));
    if (!allowed) {
      responder->reject_text(allowed.error());
      return;
    }
    // Capturing the responder by value keeps it alive until the launch finishes.
    open_uri(address, [responder](qw::Expected<qw::Ok, std::string> outcome) {
      if (outcome) responder->resolve("null");
      else responder->reject_text(outcome.error());
    });
  } else if (name == "plugin:dialog|message") {
    show_message(app, request, responder);
  } else if (name == "plugin:process|restart") {
    // Answered before the restart, for the same reason.
    responder->resolve("null");
    app.restart();
  } else if (name == "plugin:updater|check" || name == "plugin:updater|download_and_install") {
    // Both updater commands are refused with the same fixed text.
    responder->reject_text("Updates are not available yet.");
  } else {
    responder->reject_text("Command " + name + " not found");
  }
}

}  // namespace qw::shell
