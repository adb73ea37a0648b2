/*
 * Picks the folder a file chooser starts in. note_open_script records the open script under the
 * mutex; for_open_script copies it out under that lock and then resolves it through for_script,
 * which checks each candidate on disk at the moment of asking, so a folder removed since is passed
 * over.
 */
#include "commands/dialog_folders.h"

#include <glib.h>
#include <sys/stat.h>

#include "files/paths.h"

namespace qw::commands {
namespace {

// An empty path is refused before stat is called; stat follows links, so a link to a folder counts
// as a folder.
bool is_folder(const std::string& path) {
  struct stat details {};
  return !path.empty() && ::stat(path.c_str(), &details) == 0 && S_ISDIR(details.st_mode);
}

}  // namespace

DialogFolders::DialogFolders(std::optional<std::string> documents, std::string home)
    : documents_(std::move(documents)), home_(std::move(home)) {}

std::shared_ptr<DialogFolders> DialogFolders::of_this_user() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // A null answer means the session names no documents folder, which becomes nullopt.
  return std::make_shared<DialogFolders>(documents ? std::optional<std::string>(documents) : std::nullopt,
                                         g_get_home_dir());
}

void DialogFolders::note_open_script(std::optional<std::string> path) {
  std::lock_guard lock(lock_);
  open_script_ = std::move(path);
}

std::string DialogFolders::for_open_script() const {
  std::optional<std::string> script;
  {
    std::lock_guard lock(lock_);
    // Copied while locked so that the disk checks in for_script run without holding the lock.
    script = open_script_;
  }
  return for_script(script);
}

std::string DialogFolders::for_script(const std::optional<std::string>& script) const {
  // Only an absolute path says where the script is; a bare name would mean the working folder.
  if (script && !script->empty() && script->front() == '/') {
    std::string folder = files::parent_folder(*script);
    // A script whose folder no longer exists falls through to documents.
    if (is_folder(folder)) return folder;
  }
  if (documents_ && is_folder(*documents_)) return *documents_;
  // Home is the last resort and is returned without a check.
  return home_;
}

}  // namespace qw::commands
