#pragma once
// Which files the writer has chosen: the recent list (kept in recent-files.json) and the set of
// paths the page may name in a command that reads or writes a script without a dialog.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "files/stamp.h"

namespace qw::files {

class FileAccess {
 public:
  static constexpr std::size_t kRecentLimit = 10;

  // Reads the recent list from `recent_files_path`; a missing, unreadable or damaged file is an
  // empty list. The paths of the list are writable from the start. Never fails, writes nothing.
  static std::unique_ptr<FileAccess> load(std::string recent_files_path);

  bool is_allowed(std::string_view path) const;
  void allow(std::string_view path);
  // Makes the path writable, puts it first in the recent list (at most ten) and saves the list.
  // A failed save is logged; the list in memory keeps the change.
  void remember(std::string_view path);

  // The recent list as it stands, newest first.
  std::vector<std::string> recent() const;
  // The entries of the recent list that name an existing file, in list order.
  std::vector<std::string> existing_recent() const;

  // What each file looked like when the program last opened or saved it.
  KnownStamps& stamps() { return stamps_; }
  const KnownStamps& stamps() const { return stamps_; }

 private:
  struct Key {};  // only load() builds one

 public:
  FileAccess(Key, std::string recent_files_path, std::vector<std::string> recent);

 private:

  const std::string recent_files_path_;
  // The two locks are never held together.
  mutable std::mutex writable_lock_;
  std::unordered_set<std::string> writable_;  // by path_key
  mutable std::mutex recent_lock_;
  std::vector<std::string> recent_;
  KnownStamps stamps_;  // under a lock of its own, never held with the two above
};

}  // namespace qw::files
