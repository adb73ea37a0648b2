#pragma once
// What identifies one state of a file on disk. Whole-millisecond times alone miss another program's
// edit within the same second on file systems that keep whole seconds, so the program also keeps,
// for each file it opened or saved, the file's identity, size and both times to the nanosecond.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qw::files {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_s = 0;  // the status change time: any rewrite, rename or permission change
  std::int64_t changed_ns = 0;

  // The last-write time in whole milliseconds since 1970 (0 before 1970).
  std::uint64_t modified_ms() const;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file the path names (following symbolic links), or nothing when its details
// cannot be read.
std::optional<FileStamp> file_stamp(const std::string& path);

// The stamp the program saw when it last opened or saved each path, by path_key.
class KnownStamps {
 public:
  void note(std::string_view path, const FileStamp& stamp);
  std::optional<FileStamp> find(std::string_view path) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, FileStamp> stamps_;
};

struct ModifiedCheck {
  bool differs = false;
  std::uint64_t disk_ms = 0;  // meaningful only when the file's details could be read
};

// Whether the file on disk differs from the one the page holds: its time differs from `expected_ms`,
// or, when `known` is the stamp the page's time came from, anything else of the stamp differs. No
// expectation, or a file whose details cannot be read (above all a missing file), never differs.
ModifiedCheck check_unchanged(const std::string& path, std::optional<std::uint64_t> expected_ms,
                              const std::optional<FileStamp>& known);

}  // namespace qw::files
