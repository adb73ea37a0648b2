/*
 * Wraps the LinkStore operations as commands. Each passes the store's result through logged, so a
 * failure is logged exactly once under the command's label.
 */
#include "sync/link_commands.h"

namespace qw::sync {
namespace {

// Logs a failure with the label and no HTTP status. A success is passed through unchanged.
template <class T>
SyncResult<T> logged(std::string_view label, SyncResult<T> result) {
  if (!result) return qw::unexpected(log_sync_error(label, std::nullopt, std::move(result).error()));
  return result;
}

}  // namespace

SyncResult<std::optional<records::FileLink>> link_get(LinkStore& links, const LinkPathArgs& args) {
  return logged("read link", links.get(args.path));
}

SyncResult<qw::Ok> link_set(const files::FileAccess& access, LinkStore& links, const LinkSetArgs& args) {
  // Access is checked before the store is touched, and a refusal is logged under the same "save
  // link" label.
  if (!access.is_allowed(args.path)) {
    return logged<qw::Ok>("save link",
                          qw::unexpected(storage_error("Only a script the app has opened can sync with a draft.")));
  }
  return logged("save link", links.set(args.path, args.link));
}

SyncResult<qw::Ok> link_remove(LinkStore& links, const LinkPathArgs& args) {
  return logged("remove link", links.remove(args.path));
}

SyncResult<std::vector<std::string>> linked_paths(LinkStore& links, const LinkedPathsArgs& args) {
  return logged("find linked files", links.linked_paths(args.paths));
}

}  // namespace qw::sync
