#pragma once
// Files on disk: the checked script read, the state-file read, the whole-file safe write and file
// times. Every file the program writes goes through write_file, and every small file of its own
// that it reads goes through read_file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "files/file_error.h"
#include "files/stamp.h"
#include "files/temporaries.h"

namespace qw::files {

constexpr std::uint64_t kScriptSizeLimit = 16'777'216;  // 16 MiB: larger files are not scripts

// The file's text: refused when over the size limit (without reading it) or not UTF-8. A leading
// UTF-8 byte-order mark is dropped; nothing else is changed. Only regular files are read.
qw::Expected<std::string, FileError> read_script(const std::string& path);

// The whole file as it is, for the program's own state files. Only a regular file is read: a named
// pipe or a device in its place is refused at once instead of blocking the caller for ever.
qw::Expected<std::string, FileError> read_file(const std::string& path);

// Writes `bytes` whole to `path` so that a crash at any moment loses neither the old text nor the
// new one (the caller keeps the new one until this returns):
// - a symbolic link is written through: the file it names gets the new text, the link stays;
// - a file with more than one name (a hard link) is rewritten in place, so all its names keep
//   seeing one file, and only once a complete copy of its old text is safely beside it (removed
//   afterwards);
// - any other file is replaced by a complete temporary file beside it, flushed and renamed over
//   it, so it is always either the old file or the new one. The replacement keeps the old file's
//   mode and, where the system allows, its owner and group.
// An existing target that the user may not write is refused with permission denied and left
// alone. After a successful write, the files earlier killed saves left in the folder are removed.
//
// `still_wanted`, when given, is asked once the new text is complete and flushed, just before it
// takes the target's place: another program may have changed the target while a long text was
// being written. When it answers false the target is left as it is, nothing of the new text stays,
// and the write fails with kReplaceDeclined.
using StillWanted = std::function<bool()>;
qw::Expected<qw::Ok, FileError> write_file(const std::string& path, std::string_view bytes,
                                           const StillWanted& still_wanted = {});
// The text of the error a declined replacement answers (kind Interrupted).
inline constexpr std::string_view kReplaceDeclined = "the file changed while it was being saved";
bool is_replace_declined(const FileError& error);

// The file's last-write time in whole milliseconds since 1970 (0 before 1970), or nothing when its
// details cannot be read.
std::optional<std::uint64_t> file_modified_ms(const std::string& path);
// As above, 0 when the details cannot be read (after a successful read or write).
std::uint64_t modified_ms_or_zero(const std::string& path);

}  // namespace qw::files
