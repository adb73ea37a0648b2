#pragma once
// Where the file choosers start: the open script's own folder, else the writer's documents folder,
// else home. Never the folder the program happened to be started from.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qw::commands {

class DialogFolders {
 public:
  static constexpr std::string_view kStateField = "folders";

  // `documents` is the desktop's documents folder when the session names one.
  DialogFolders(std::optional<std::string> documents, std::string home);
  // This user's folders, as the desktop session names them (XDG user directories).
  static std::shared_ptr<DialogFolders> of_this_user();

  // The script open in the window, or none for a new script (the page's last-script note).
  void note_open_script(std::optional<std::string> path);

  // The open script's folder when it is still a folder, else documents, else home.
  std::string for_open_script() const;
  // The same for a given script, or none.
  std::string for_script(const std::optional<std::string>& script) const;

 private:
  const std::optional<std::string> documents_;
  const std::string home_;
  mutable std::mutex lock_;
  std::optional<std::string> open_script_;
};

}  // namespace qw::commands
