/*
 * Serves the page's general service calls through a fixed table built once by service_rows. Each
 * row pairs an exact name and the permission that grants it with a handler wrapped by service(),
 * which reads the request's arguments into a typed record and refuses the call with the reader's
 * text before the handler runs. serve_service finds the row by name, builds a ServiceCall from the
 * app, request, granted scope and responder, and runs it. Handlers answer through the responder at
 * once, from a GTK dialog's response signal, from the opener's callback, or from a task on the
 * app's task pool.
 */
#include "lib/desktop/services.h"

#include <gtk/gtk.h>

#include <memory>

#include "commands/gtk_dialogs.h"
#include "lib/command.h"
#include "lib/desktop/app.h"
#include "lib/log_text.h"
#include "lib/opener.h"
#include "lib/targets.h"
#include "log/log.h"
#include "updater/page_updater.h"

namespace qw::shell {
namespace {

// Args is deduced from the handler's second parameter. The record is read each time the row is
// served, not when the table is built. A failed read answers the page with the reader's error
// text, so a handler never sees a partly read record.
template <class Args>
ServiceRow service(std::string_view name, std::string_view permission, void (*handler)(ServiceCall&, const Args&)) {
  return ServiceRow{name, permission, [handler](ServiceCall& call) {
                      auto args = read_args<Args>(call.request);
                      if (!args) {
                        call.responder->reject_text(args.error());
                        return;
                      }
                      handler(call, *args);
                    }};
}

void version(ServiceCall& call, const NoArgs&) {
  call.responder->resolve(json_string(call.app.context().package.version));
}

struct TitleArgs {
  std::string title;
  static auto fields() { return std::tuple{field("title", &TitleArgs::title)}; }
};

// With no main window the title is dropped, yet the call still resolves null.
void set_title(ServiceCall& call, const TitleArgs& args) {
  if (GtkWindow* window = call.app.main_window()) gtk_window_set_title(window, args.title.c_str());
  call.responder->resolve("null");
}

// The page is answered first and the main window is destroyed after, so the answer is sent while
// the window still exists.
void destroy_window(ServiceCall& call, const NoArgs&) {
  call.responder->resolve("null");
  call.app.destroy_main_window();
}

struct EventArgs {
  std::string event;
  static auto fields() { return std::tuple{field("event", &EventArgs::event)}; }
};

void listen(ServiceCall& call, const EventArgs& args) {
  call.app.listen(args.event);
  call.responder->resolve("null");
}

void unlisten(ServiceCall& call, const EventArgs& args) {
  call.app.unlisten(args.event);
  call.responder->resolve("null");
}

struct LogArgs {
  std::string message;
  static auto fields() { return std::tuple{field("message", &LogArgs::message)}; }
};

// The page's levels by number (1 trace ... 5 error); anything else, or none, reads as info.
log::Level page_level(const IpcRequest& request) {
  // Read from the raw body, not from LogArgs, which holds only the message. A body that is not
  // JSON, no level, or a level that is not an unsigned number takes 3, which falls to info. For
  // example, {"level":4} gives warn and {"level":7} gives info.
  const records::JsonValue* body = request.json();
  const records::JsonValue* level = body != nullptr ? body->find("level") : nullptr;
  const std::uint64_t* number = level != nullptr ? level->as_unsigned() : nullptr;
  switch (number != nullptr ? *number : 3) {
    case 1: return log::Level::trace;
    case 2: return log::Level::debug;
    case 4: return log::Level::warn;
    case 5: return log::Level::error;
    default: return log::Level::info;
  }
}

// The target is always the page's own, whatever the page says about where it is; the message is
// kept on one line, so the page can never write what looks like another line of the log.
void write_log(ServiceCall& call, const LogArgs& args) {
  log::write(page_level(call.request), kPageLogTarget, one_line(args.message));
  call.responder->resolve("null");
}

struct OpenUrlArgs {
  std::string url;
  std::optional<std::string> with;
  static auto fields() { return std::tuple{field("url", &OpenUrlArgs::url), field("with", &OpenUrlArgs::with)}; }
};

void open_url(ServiceCall& call, const OpenUrlArgs& args) {
  // check_open_url judges the URL and the optional opener against the scope the permission table
  // granted. If it refuses, the page gets its text and nothing is opened. Otherwise the answer
  // waits for open_uri's callback, which holds its own copy of the responder pointer.
  auto allowed = check_open_url(call.scope, args.url, args.with);
  if (!allowed) {
    call.responder->reject_text(allowed.error());
    return;
  }
  open_uri(args.url, [responder = call.responder](qw::Expected<qw::Ok, std::string> outcome) {
    if (outcome) responder->resolve("null");
    else responder->reject_text(outcome.error());
  });
}

struct MessageArgs {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
  static auto fields() {
    return std::tuple{field("message", &MessageArgs::message), field("title", &MessageArgs::title),
                      field("kind", &MessageArgs::kind), field("okLabel", &MessageArgs::ok_label),
                      field("cancelLabel", &MessageArgs::cancel_label)};
  }
};

void dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back the heap-held responder pointer handed over at connect time, so it is freed after
  // this one response. Only the OK button's response answers true; Cancel or any other response,
  // such as closing the dialog, answers false.
  std::unique_ptr<ResponderPtr> responder(static_cast<ResponderPtr*>(data));
  (*responder)->resolve(response == GTK_RESPONSE_OK ? "true" : "false");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(ServiceCall& call, const MessageArgs& args) {
  // A kind other than warning or error, or none, shows an info dialog.
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (args.kind == "warning") type = GTK_MESSAGE_WARNING;
  if (args.kind == "error") type = GTK_MESSAGE_ERROR;
  // Shown whole and as written, whatever the text holds (a NUL, controls, direction overrides).
  GtkWidget* dialog = commands::new_message_dialog(call.app.main_window(), type, args.title.value_or(""), args.message);
  // A cancel button exists only when the page sent a label for it, and it is added before OK. OK
  // always exists, labelled OK unless the page gave a label. The default response makes OK the
  // button that Enter picks.
  if (args.cancel_label) commands::add_dialog_button(dialog, *args.cancel_label, GTK_RESPONSE_CANCEL);
  commands::add_dialog_button(dialog, args.ok_label.value_or("OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The dialog's response hands the responder back; the dialog is destroyed there.
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response),
                   std::make_unique<ResponderPtr>(call.responder).release());
  gtk_widget_show(dialog);
}

void restart(ServiceCall& call, const NoArgs&) {
  // The page is answered before the app restarts.
  call.responder->resolve("null");
  call.app.restart();
}

// The updater's work (the release host, the download, the signature check) runs on the task pool.
void check_for_updates(ServiceCall& call, const NoArgs&) {
  auto updater = call.app.updater();
  // With no updater, the page gets the app's explanation text and no task is started.
  if (!updater) {
    call.responder->reject_text(call.app.updater_unavailable());
    return;
  }
  // The updater and responder pointers are copied into the task, so both live until it finishes.
  // This call returns at once, and the page is answered from the pool thread when the check ends.
  call.app.tasks().spawn([updater, responder = call.responder] {
    auto answer = updater::check_for_page(*updater);
    if (answer) responder->resolve(std::move(*answer));
    else responder->reject_text(answer.error());
  });
}

struct InstallArgs {
  std::string version;
  std::string on_event;  // the event name the page listens on for progress
  static auto fields() {
    return std::tuple{field("version", &InstallArgs::version), field("onEvent", &InstallArgs::on_event)};
  }
};

// Downloads, verifies and installs; returns to the page, which saves the script and then restarts.
void download_and_install(ServiceCall& call, const InstallArgs& args) {
  auto updater = call.app.updater();
  if (!updater) {
    call.responder->reject_text(call.app.updater_unavailable());
    return;
  }
  // A plain pointer to the app is captured because the task runs after this ServiceCall is gone.
  AppHandle* app = &call.app;
  // args is copied into the task. The progress callback captures that copy by reference, which
  // stays valid for the whole install call. Each progress event is emitted under the event name
  // the page gave in onEvent.
  call.app.tasks().spawn([updater, app, args, responder = call.responder] {
    auto done = updater::install_for_page(*updater, args.version,
                                          [app, &args](const std::string& event) { app->emit(args.on_event, event); });
    // A failed install is logged as a warning and its text goes back to the page. A success logs
    // the version and the executable's path, then resolves null.
    if (!done) {
      log::warn(kLibTarget, "the update to " + args.version + " was not installed: " + done.error());
      responder->reject_text(done.error());
      return;
    }
    log::info(kLibTarget, "installed Quorvallen Writer " + args.version + " at " + updater->settings().executable.string());
    responder->resolve("null");
  });
}

}  // namespace

const std::vector<ServiceRow>& service_rows() {
  // Built on first use and shared after that. A row is served only after route_request has checked
  // its name against the permission table. Names must match exactly what the page sends.
  static const std::vector<ServiceRow> rows = {
      service("plugin:app|version", "core:app:default", version),
      service("plugin:window|set_title", "window:allow-set-title", set_title),
      service("plugin:window|destroy", "window:allow-destroy", destroy_window),
      service("plugin:event|listen", "core:event:default", listen),
      service("plugin:event|unlisten", "core:event:default", unlisten),
      service("plugin:log|log", "log:allow-log", write_log),
      service("plugin:opener|open_url", "opener:allow-open-url", open_url),
      service("plugin:dialog|message", "dialog:allow-message", message_dialog),
      service("plugin:process|restart", "process:allow-restart", restart),
      service("plugin:updater|check", "updater:allow-check", check_for_updates),
      service("plugin:updater|download_and_install", "updater:allow-download-and-install", download_and_install),
  };
  return rows;
}

void serve_service(App& app, const IpcRequest& request, const GrantedScope& scope, const ResponderPtr& responder) {
  // A linear search. The first row with a matching name is served and this function adds no answer
  // of its own, so that handler alone gives the single answer. A name with no row gets the same
  // not-found text the dispatcher's caller uses.
  for (const ServiceRow& row : service_rows()) {
    if (row.name != request.name) continue;
    ServiceCall call{app, request, scope, responder};
    row.serve(call);
    return;
  }
  responder->reject_text(command_not_found(request.name));
}

}  // namespace qw::shell
