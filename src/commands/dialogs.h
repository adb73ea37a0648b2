#pragma once
// The dialogs the file commands show. Each call blocks the calling worker thread until the writer
// answers; implementations bring the dialog up on the window's main loop. A file chooser starts in
// the folder it is given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.h"
#include "common/expected.h"

namespace qw::commands {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "fountain"
};

enum class MessageKind { Info, Warning, Error };

struct Question {
  MessageKind kind = MessageKind::Info;
  std::string title;
  std::string text;
  std::string accept_label;
  std::string cancel_label;
};

// A chosen local path, nothing when the writer cancels, or Refusal::not_local when the choice is
// not a file on this computer.
using PathChoice = qw::Expected<std::optional<std::string>, Refusal>;

class Dialogs {
 public:
  static constexpr std::string_view kStateField = "dialogs";
  virtual ~Dialogs() = default;
  virtual PathChoice choose_file_to_open(const FileFilter& filter, const std::string& folder) = 0;
  virtual PathChoice choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                         const std::optional<std::string>& title, const std::string& folder) = 0;
  // True when the writer chose the accepting button.
  virtual bool ask(const Question& question) = 0;
};

}  // namespace qw::commands
