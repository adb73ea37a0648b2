/*
 * Loads the recent list once and then guards two pieces of shared state, each behind its own
 * mutex: the set of path keys the page may name without a dialog, and the recent list itself.
 * `remember` is the one call that touches both. It goes through `allow`, which takes and releases
 * `writable_lock_` before `recent_lock_` is taken, so the two locks are never held at once.
 * Writable paths are compared by `path_key`, and recent entries by `same_path`, so "a//b" and
 * "a/b/" count as one path.
 */
#include "files/file_access.h"

#include <sys/stat.h>

#include "files/disk.h"
#include "files/paths.h"
#include "log/log.h"
#include "records/stored.h"

namespace qw::files {
namespace {

constexpr std::string_view kCommandsTarget = "quorvallen_writer_lib::commands";

bool is_existing_file(const std::string& path) {
  struct stat details {};
  return ::stat(path.c_str(), &details) == 0 && S_ISREG(details.st_mode);
}

}  // namespace

std::unique_ptr<FileAccess> FileAccess::load(std::string recent_files_path) {
  std::vector<std::string> recent;
  // A failed read or a failed parse both leave `recent` empty, so `load` always returns an object.
  if (auto document = read_file(recent_files_path)) {
    if (auto parsed = records::recent_files_from_json(*document)) recent = std::move(parsed->paths);
  }
  return std::make_unique<FileAccess>(Key{}, std::move(recent_files_path), std::move(recent));
}

FileAccess::FileAccess(Key, std::string recent_files_path, std::vector<std::string> recent)
    : recent_files_path_(std::move(recent_files_path)), recent_(std::move(recent)) {
  // No lock is needed here because the object is not yet shared. The list keeps each path as it
  // was spelled, and the set keeps its key.
  for (const std::string& path : recent_) writable_.insert(path_key(path));
}

bool FileAccess::is_allowed(std::string_view path) const {
  // The key is built before the lock is taken, so the lock is held only for the lookup.
  const std::string key = path_key(path);
  const std::lock_guard lock(writable_lock_);
  return writable_.contains(key);
}

void FileAccess::allow(std::string_view path) {
  std::string key = path_key(path);
  const std::lock_guard lock(writable_lock_);
  writable_.insert(std::move(key));
}

void FileAccess::remember(std::string_view path) {
  // `allow` has released `writable_lock_` by the time `recent_lock_` is taken below.
  allow(path);

  const std::lock_guard lock(recent_lock_);
  // An earlier entry for the same path, in any spelling, is dropped and the new spelling goes
  // first. For example, remembering "a/b" when the list holds "a//b" leaves only "a/b".
  std::erase_if(recent_, [&](const std::string& entry) { return same_path(entry, path); });
  recent_.insert(recent_.begin(), std::string(path));
  // An eleventh entry pushes out the oldest one, the one at the end.
  if (recent_.size() > kRecentLimit) recent_.resize(kRecentLimit);

  // Written under the lock so that two writes of the list never interleave.
  const auto written = write_file(recent_files_path_, records::recent_files_to_json(records::RecentFiles{recent_}));
  // The caller gets no result. A failed save is logged, and it is written again only by the next
  // `remember`.
  if (!written) log::warn(kCommandsTarget, "recent files not saved: " + written.error().text);
}

std::vector<std::string> FileAccess::recent() const {
  const std::lock_guard lock(recent_lock_);
  return recent_;
}

std::vector<std::string> FileAccess::existing_recent() const {
  const std::lock_guard lock(recent_lock_);
  std::vector<std::string> existing;
  for (const std::string& path : recent_) {
    // `is_existing_file` follows symbolic links and accepts only regular files, so folders and
    // broken links are left out. These checks run under `recent_lock_`, so a `remember` waits for
    // them.
    if (is_existing_file(path)) existing.push_back(path);
  }
  return existing;
}

}  // namespace qw::files
