/*
 * Finds the local files already linked to drafts. The links are grouped by draft and checked on
 * disk. PairedFilesFinder runs that disk search under a deadline, then marks each existing script
 * file as allowed in FileAccess. The search function and the wait are fields of PairedSearch, so a
 * different finder can be supplied.
 */
#include "sync/paired_files.h"

#include <algorithm>

#include "files/paths.h"
#include "lib/runtime.h"
#include "lib/targets.h"
#include "log/log.h"
#include "sync/file_identity.h"

namespace qw::sync {
namespace {

// linked_at is carried beside each file only so that the candidates can be sorted.
struct Candidate {
  std::string linked_at;
  records::PairedFile file;
};

// The extension is lowercased in ASCII, so "x.FOUNTAIN" matches. A path without an extension is
// never a script.
bool is_script_extension(const std::string& path) {
  if (!files::has_extension(path)) return false;
  std::string extension(files::extension(path));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == "txt" || extension == "spmd" || extension == "fountain";
}

}  // namespace

PairedMap find_paired_files(const std::vector<PairedLink>& entries) {
  std::map<std::string, std::vector<Candidate>> by_draft;
  for (const PairedLink& entry : entries) {
    // exists comes from is_plain_file, so a symbolic link or a missing file counts as not
    // existing.
    by_draft[entry.draft_id].push_back(
        Candidate{entry.linked_at, records::PairedFile{entry.path, files::display_name(entry.path),
                                                       is_plain_file(entry.path)}});
  }
  PairedMap answer;
  for (auto& [draft_id, candidates] : by_draft) {
    // linked_at strings are compared as text. A stable sort keeps entries with equal times in
    // their input order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.linked_at < b.linked_at; });
    std::vector<records::PairedFile> kept;
    for (const Candidate& candidate : candidates) {
      if (!candidate.file.exists) continue;
      // Each candidate is compared with every kept file, so two routes to one file keep the older
      // link's path.
      const bool seen = std::any_of(kept.begin(), kept.end(), [&](const records::PairedFile& file) {
        return same_file(file.path, candidate.file.path);
      });
      if (!seen) kept.push_back(candidate.file);
    }
    // A draft's group is only created by a push, so candidates is never empty. When no file
    // exists, the oldest link is returned with exists false.
    if (kept.empty()) kept.push_back(candidates.front().file);
    answer[draft_id] = std::move(kept);
  }
  return answer;
}

SyncResult<PairedMap> PairedFilesFinder::operator()(files::FileAccess& access, LinkStore& links,
                                                    const PairedFilesArgs& args) const {
  auto entries = links.paired_links(args.draft_ids);
  // Store errors are logged and returned as errors, unlike a timeout, which yields an empty
  // answer.
  if (!entries) return qw::unexpected(log_sync_error("find paired files", std::nullopt, std::move(entries).error()));

  // A file on a drive that stopped answering can hang the search: it gets a thread of its own, and
  // a late answer is dropped. The page then offers no file to open, as for a draft with none.
  auto found = shell::run_with_deadline([find = search.find, entries = std::move(*entries)] { return find(entries); },
                                        search.wait);
  // Both a timeout and a failure yield a successful empty map, and the page offers no file.
  if (!found) {
    log::warn(shell::kSyncTarget, "sync: finding the files linked to drafts " + found.error().describe(search.wait) +
                                      "; no linked file is offered");
    return PairedMap{};
  }
  PairedMap answer = std::move(*found);
  // Write access is granted only to existing files with a script extension, so other linked files
  // stay unwritable.
  for (const auto& [draft_id, found] : answer) {
    for (const records::PairedFile& file : found) {
      if (file.exists && is_script_extension(file.path)) access.allow(file.path);
    }
  }
  return answer;
}

}  // namespace qw::sync
