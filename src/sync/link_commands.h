#pragma once
// The four link commands over the store; each failure is logged once with the command's label.

#include <optional>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "lib/arguments.h"
#include "records/stored.h"
#include "sync/link_store.h"

namespace qw::sync {

// The commands' handlers, each under its argument record (sync_rows.cpp lists their rows).

struct LinkPathArgs {
  std::string path;
  static auto fields() { return std::tuple{shell::field("path", &LinkPathArgs::path)}; }
};
SyncResult<std::optional<records::FileLink>> link_get(LinkStore& links, const LinkPathArgs& args);

struct LinkSetArgs {
  std::string path;
  records::FileLink link;
  static auto fields() {
    return std::tuple{shell::field("path", &LinkSetArgs::path), shell::field("link", &LinkSetArgs::link)};
  }
};
// Only a script the program may write can be linked.
SyncResult<qw::Ok> link_set(const files::FileAccess& access, LinkStore& links, const LinkSetArgs& args);

SyncResult<qw::Ok> link_remove(LinkStore& links, const LinkPathArgs& args);

struct LinkedPathsArgs {
  std::vector<std::string> paths;
  static auto fields() { return std::tuple{shell::field("paths", &LinkedPathsArgs::paths)}; }
};
SyncResult<std::vector<std::string>> linked_paths(LinkStore& links, const LinkedPathsArgs& args);

}  // namespace qw::sync
