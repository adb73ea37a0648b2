#pragma once
// The four link commands over the store; each failure is logged once with the command's label.

#include <optional>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "sync/link_store.h"

namespace qw::sync {

SyncResult<std::optional<records::FileLink>> link_get(LinkStore& links, const std::string& path);
// Only a script the program may write can be linked.
SyncResult<qw::Ok> link_set(const files::FileAccess& access, LinkStore& links, const std::string& path,
                            const records::FileLink& link);
SyncResult<qw::Ok> link_remove(LinkStore& links, const std::string& path);
SyncResult<std::vector<std::string>> linked_paths(LinkStore& links, const std::vector<std::string>& paths);

}  // namespace qw::sync
