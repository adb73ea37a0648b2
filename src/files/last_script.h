#pragma once
// The last script: which script was open, kept in last-script.json so the next start can reopen it.

#include <optional>
#include <string>

#include "common/expected.h"
#include "files/file_access.h"
#include "files/file_error.h"

namespace qw::files {

struct LastScriptStore {
  std::string path;  // last-script.json in the app data folder
};

// The stored path; nothing when the file is missing, unreadable or damaged, or holds null, an empty
// path or one of only white space. A stored path is answered as it stands (not trimmed).
std::optional<std::string> read_last_script(const std::string& store_path);
qw::Expected<qw::Ok, FileError> write_last_script(const std::string& store_path,
                                                  const std::optional<std::string>& script);
// The stored path when it is one the program may open without a dialog.
std::optional<std::string> allowed_last_script(const FileAccess& access, const std::string& store_path);

}  // namespace qw::files
