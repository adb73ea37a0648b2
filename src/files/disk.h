#pragma once
// Script files on disk: the checked read, the whole-file atomic write and file times.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "files/file_error.h"

namespace qw::files {

constexpr std::uint64_t kScriptSizeLimit = 16'777'216;  // 16 MiB: larger files are not scripts

// The file's text: refused when over the size limit (without reading it) or not UTF-8. A leading
// UTF-8 byte-order mark is dropped; nothing else is changed.
qw::Expected<std::string, FileError> read_script(const std::string& path);

// The whole file as it is (for the program's own small state files).
qw::Expected<std::string, FileError> read_file(const std::string& path);

// Writes `bytes` whole to a temporary file beside `path`, flushes it and renames it over `path`, so
// the target is always either the old file or the new one. An existing target that the user may not
// write is refused with permission denied and left alone.
qw::Expected<qw::Ok, FileError> write_file(const std::string& path, std::string_view bytes);

// The name of the temporary file write_file uses for `path` (in the same folder), for the given
// process id and wall-clock nanoseconds; always a name of at most 255 bytes.
std::string temporary_path(std::string_view path, long process_id, std::uint64_t nanoseconds);

// The file's last-write time in whole milliseconds since 1970 (0 before 1970), or nothing when its
// details cannot be read.
std::optional<std::uint64_t> file_modified_ms(const std::string& path);
// As above, 0 when the details cannot be read (after a successful read or write).
std::uint64_t modified_ms_or_zero(const std::string& path);

struct ModifiedCheck {
  bool differs = false;
  std::uint64_t disk_ms = 0;  // meaningful only when the file's details could be read
};
// Whether the file's time differs from the expected one; no expectation, or a file whose details
// cannot be read (above all a missing file), never differs.
ModifiedCheck modified_ms(const std::string& path, std::optional<std::uint64_t> expected);

}  // namespace qw::files
