#pragma once
// The dialogs as GTK file choosers and message dialogs, brought up on the main loop while the
// calling worker waits.

#include <functional>

#include "commands/dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace qw::commands {

// Runs `work` on the window's main loop and returns once it has run there.
using MainLoopRunner = std::function<void(const std::function<void()>& work)>;
// The window the dialogs belong to (may answer null); called on the main loop.
using ParentWindow = std::function<GtkWindow*()>;

class GtkDialogs final : public Dialogs {
 public:
  GtkDialogs(MainLoopRunner run_on_main, ParentWindow parent);

  PathChoice choose_file_to_open(const FileFilter& filter, const std::string& folder) override;
  PathChoice choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                 const std::optional<std::string>& title, const std::string& folder) override;
  bool ask(const Question& question) override;

 private:
  MainLoopRunner run_on_main_;
  ParentWindow parent_;
};

// A file pattern that matches the extension in any letter case ("*.[pP][dD][fF]").
std::string any_case_pattern(const std::string& extension);

}  // namespace qw::commands
