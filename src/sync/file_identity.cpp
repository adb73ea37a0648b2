/*
 * Turns script paths into link keys using realpath, and compares files by device and inode using
 * lstat. Neither comparison follows a symbolic link at the final path component.
 */
#include "sync/file_identity.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "files/paths.h"
#include "files/text.h"

namespace qw::sync {

SyncResult<std::string> link_key(std::string_view path) {
  // An empty path or one not starting with '/' is refused, so every key is absolute.
  if (path.empty() || path.front() != '/') {
    return qw::unexpected(storage_error("Only a saved file can sync with a draft."));
  }
  const std::string_view name = files::file_name(path);
  // With no file name there is nothing to attach to a resolved folder.
  if (name.empty()) return files::to_text_lossy(path);
  const std::string folder = files::parent_folder(path);
  // realpath with a null buffer allocates the result, and the unique_ptr releases it with free.
  // Only the folder is resolved. Example: "/a/../b/x.txt" becomes "/b/x.txt".
  const std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(folder.c_str(), nullptr), &std::free);
  if (!canonical) return files::to_text_lossy(path);
  std::string key(canonical.get());
  // The root folder already ends in '/', so no second slash is added.
  if (key.back() != '/') key += '/';
  key += name;
  return files::to_text_lossy(key);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
  // lstat describes a link itself rather than its target, so a link is never reported as the same
  // file as the target.
  if (S_ISLNK(first.st_mode) || S_ISLNK(second.st_mode)) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool is_plain_file(const std::string& path) {
  struct stat details {};
  return ::lstat(path.c_str(), &details) == 0 && S_ISREG(details.st_mode);
}

}  // namespace qw::sync
