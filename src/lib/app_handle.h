#pragma once
// What command handlers and services may ask of the running application. The real one is the
// shell's App; tests use small fakes.

#include <filesystem>
#include <functional>
#include <string>

#include "lib/runtime.h"
#include "lib/state_registry.h"

typedef struct _GtkWindow GtkWindow;

namespace qw::shell {

// A message of the program's own for the writer: a sentence, and beneath it text they may want to
// copy (a folder), shown selectable.
struct WriterMessage {
  std::string text;
  std::string copyable;
};

// The failure of an event sent while the page's process is gone: nobody can hear it.
inline constexpr std::string_view kPageGone = "the page's process has ended";

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual StateRegistry& states() = 0;
  virtual TaskRunner& tasks() = 0;
  // Ask the event loop to end with this status (any thread); the exit handler runs first.
  virtual void exit(int code) = 0;
  // End the loop like exit(0), then start the program again.
  virtual void restart() = 0;
  // Send a named event with a payload (compact JSON text, as the records module writes it) to the
  // page's listeners (any thread). Failures (an invalid event name, no window, a page that cannot
  // take it) reach `on_failure` with their text.
  // A page whose process has ended fails with kPageGone.
  virtual void emit(const std::string& event, std::string payload_json,
                    std::function<void(const std::string&)> on_failure = {}) = 0;
  virtual std::filesystem::path app_data_folder() const = 0;
  virtual std::filesystem::path log_folder() const = 0;
  // The main window, as the parent of dialogs; main thread only; null before it exists.
  virtual GtkWindow* main_window() = 0;
  // Shows the writer a message of the program's own (main thread); where no window can show it,
  // it is logged as a warning.
  virtual void tell_writer(const WriterMessage& message);
};

}  // namespace qw::shell
