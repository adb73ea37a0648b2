#pragma once
// The recovery copy: one record of unsaved text in recovery.json.

#include <optional>
#include <string>

#include "common/expected.h"
#include "files/file_error.h"
#include "records/stored.h"

namespace qw::files {

struct RecoveryStore {
  std::string path;  // recovery.json in the app data folder
};

// Replaces any earlier copy.
qw::Expected<qw::Ok, FileError> write_recovery(const RecoveryStore& store, const records::Recovery& recovery);
// The copy, or nothing when the file is missing, unreadable or damaged.
std::optional<records::Recovery> read_recovery(const RecoveryStore& store);
// Removes the copy; a copy that is not there counts as removed.
qw::Expected<qw::Ok, FileError> clear_recovery(const RecoveryStore& store);

}  // namespace qw::files
