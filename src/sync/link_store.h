#pragma once
// sync-links.json: which local scripts are linked to which drafts. Nothing is kept in memory:
// every operation reads the file under the store's lock and every change writes it back (through a
// temporary file) before the lock is released.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/stored.h"
#include "sync/service_request.h"

namespace qw::sync {

// A link of one of the requested drafts, for the paired-files search.
struct PairedLink {
  std::string draft_id;
  std::string linked_at;
  std::string path;  // as the page gave it when linking, else the key
};

class LinkStore {
 public:
  static constexpr std::string_view kStateField = "links";
  explicit LinkStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // The name a file that cannot be understood is moved to: sync-links.corrupt.json.
  std::string set_aside_path() const;

  // Errors are storage errors, not yet logged.
  SyncResult<std::optional<records::FileLink>> get(const std::string& path);
  SyncResult<qw::Ok> set(const std::string& path, const records::FileLink& link);
  SyncResult<qw::Ok> remove(const std::string& path);
  // The given paths, as given and in order, that have a link; relative ones are left out.
  SyncResult<std::vector<std::string>> linked_paths(const std::vector<std::string>& paths);
  // The links of the given drafts, in key order.
  SyncResult<std::vector<PairedLink>> paired_links(const std::vector<std::string>& draft_ids);
  // Every link naming the file, the exact key first.
  SyncResult<std::vector<records::FileLink>> links_for_file(const std::string& path);

 private:
  struct Loaded {
    records::LinkFile file;
    bool not_set_aside = false;  // unreadable and still in place: readers see no links
  };
  // Callers hold lock_.
  SyncResult<Loaded> load();
  SyncResult<records::LinkFile> load_for_change();
  SyncResult<qw::Ok> save(records::LinkFile file);
  Loaded set_aside();

  const std::string path_;
  std::mutex lock_;
};

// The keys of `file` naming the same file as `key`: the key itself first when present, then the
// others in key order.
std::vector<std::string> matching_keys(const records::LinkFile& file, const std::string& key);

}  // namespace qw::sync
