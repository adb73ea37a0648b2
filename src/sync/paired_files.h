#pragma once
// The local files linked to drafts, so that opening a draft opens the file it already has.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "lib/arguments.h"
#include "records/results.h"
#include "sync/link_store.h"

namespace qw::sync {

using PairedMap = std::map<std::string, std::vector<records::PairedFile>>;

inline constexpr std::chrono::steady_clock::duration kPairedWait = std::chrono::seconds(3);

// Per draft, oldest link first: each existing file once (a file reached by two links counts once),
// or the oldest link alone, as not existing, when none exists. Touches the disk; may be slow.
PairedMap find_paired_files(const std::vector<PairedLink>& entries);

struct PairedSearch {
  std::function<PairedMap(const std::vector<PairedLink>&)> find = find_paired_files;
  std::chrono::steady_clock::duration wait = kPairedWait;
};

struct PairedFilesArgs {
  std::vector<std::string> draft_ids;
  static auto fields() { return std::tuple{shell::field("draftIds", &PairedFilesArgs::draft_ids)}; }
};
// The search runs on a thread of its own; when it has not answered within the wait, or failed,
// the answer is empty (and the reason logged). Every existing script file found becomes writable.
struct PairedFilesFinder {
  PairedSearch search;
  SyncResult<PairedMap> operator()(files::FileAccess& access, LinkStore& links, const PairedFilesArgs& args) const;
};
inline const PairedFilesFinder paired_files{};

}  // namespace qw::sync
