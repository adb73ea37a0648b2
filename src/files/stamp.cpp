/*
 * Reads a file's `stat` details into a `FileStamp` and records the last stamp seen for each path
 * key in `KnownStamps`, under its own mutex. `check_unchanged` compares the file on disk with the
 * page's millisecond time. When the recorded stamp is the one that time came from, it also
 * compares the whole stamp.
 */
#include "files/stamp.h"

#include <sys/stat.h>

#include "files/paths.h"

namespace qw::files {

std::uint64_t FileStamp::modified_ms() const {
  if (modified_s < 0) return 0;
  // Nanoseconds are cut, not rounded. For example, 2 s and 999,999,999 ns give 2999 ms.
  return static_cast<std::uint64_t>(modified_s) * 1000 + static_cast<std::uint64_t>(modified_ns) / 1'000'000;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat details {};
  if (::stat(path.c_str(), &details) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(details.st_dev),     static_cast<std::uint64_t>(details.st_ino),
                   static_cast<std::uint64_t>(details.st_size),    details.st_mtim.tv_sec,
                   details.st_mtim.tv_nsec,                        details.st_ctim.tv_sec,
                   details.st_ctim.tv_nsec};
}

void KnownStamps::note(std::string_view path, const FileStamp& stamp) {
  std::string key = path_key(path);
  const std::lock_guard guard(lock_);
  // A newer stamp for the same key replaces the older one.
  stamps_.insert_or_assign(std::move(key), stamp);
}

std::optional<FileStamp> KnownStamps::find(std::string_view path) const {
  const std::string key = path_key(path);
  const std::lock_guard guard(lock_);
  const auto found = stamps_.find(key);
  if (found == stamps_.end()) return std::nullopt;
  return found->second;
}

ModifiedCheck check_unchanged(const std::string& path, std::optional<std::uint64_t> expected_ms,
                              const std::optional<FileStamp>& known) {
  // Both early returns give `differs` false and `disk_ms` 0.
  if (!expected_ms) return {};
  const auto disk = file_stamp(path);
  if (!disk) return {};
  const std::uint64_t disk_ms = disk->modified_ms();
  // A stamp noted for another time than the page's is not the one the page holds: only the
  // times can be compared then.
  const bool known_differs = known && known->modified_ms() == *expected_ms && *known != *disk;
  // For example, the page holds 5000, the disk shows 5000, and the known stamp shows 5000 but a
  // different inode: `differs` is true.
  return ModifiedCheck{disk_ms != *expected_ms || known_differs, disk_ms};
}

}  // namespace qw::files
