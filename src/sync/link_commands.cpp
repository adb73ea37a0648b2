#include "sync/link_commands.h"

namespace qw::sync {
namespace {

template <class T>
SyncResult<T> logged(std::string_view label, SyncResult<T> result) {
  if (!result) return qw::unexpected(log_sync_error(label, std::nullopt, std::move(result).error()));
  return result;
}

}  // namespace

SyncResult<std::optional<records::FileLink>> link_get(LinkStore& links, const std::string& path) {
  return logged("read link", links.get(path));
}

SyncResult<qw::Ok> link_set(const files::FileAccess& access, LinkStore& links, const std::string& path,
                            const records::FileLink& link) {
  if (!access.is_allowed(path)) {
    return logged<qw::Ok>("save link",
                          qw::unexpected(storage_error("Only a script the app has opened can sync with a draft.")));
  }
  return logged("save link", links.set(path, link));
}

SyncResult<qw::Ok> link_remove(LinkStore& links, const std::string& path) {
  return logged("remove link", links.remove(path));
}

SyncResult<std::vector<std::string>> linked_paths(LinkStore& links, const std::vector<std::string>& paths) {
  return logged("find linked files", links.linked_paths(paths));
}

}  // namespace qw::sync
