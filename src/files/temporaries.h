#pragma once
// The program's own short-lived files beside a target: the temporary file a write renames over
// it, and the copy of the old text kept while a hard-linked file is rewritten in place. Both carry
// the writing process's id, so those a killed save left behind can be told from those of a save
// still going on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw::files {

// ".{name}.{process id}.{nanoseconds}.tmp" in the target's folder, for the given process id and
// wall-clock nanoseconds; always a name of at most 255 bytes. `name` is the target's file name when
// it is UTF-8, else "script".
std::string temporary_path(std::string_view path, long process_id, std::uint64_t nanoseconds);
// The same with ".old": the safe copy of a file's old text while the file is rewritten in place.
std::string old_copy_path(std::string_view path, long process_id, std::uint64_t nanoseconds);

enum class TemporaryKind { Write, OldCopy };
struct TemporaryName {
  TemporaryKind kind = TemporaryKind::Write;
  long process_id = 0;
  std::uint64_t nanoseconds = 0;
};
// What a file name says when it is one of the names above; nothing for any other name.
std::optional<TemporaryName> parse_temporary_name(std::string_view file_name);

// Removes from the folder of `target` the files a killed save left: the temporary files of any
// process that is gone, and the old-text copies that such a process kept of `target` (call only
// once `target` holds a complete new text). Files of running processes are never touched.
void remove_stale_temporaries(const std::string& target);

}  // namespace qw::files
