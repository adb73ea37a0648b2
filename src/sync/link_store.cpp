/*
 * Keeps the link record on disk. Each public operation computes the path's key outside the lock,
 * takes the lock, reads the file afresh, and works on matching_keys, meaning every key that names
 * the same file on disk. Changes are saved before the lock is released. A missing or blank file
 * means no links. A file that cannot be understood is renamed aside. If the rename fails, readers
 * see no links and load_for_change refuses every change.
 */
#include "sync/link_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "files/disk.h"
#include "files/paths.h"
#include "files/text.h"
#include "log/log.h"
#include "sync/file_identity.h"
#include "sync/unicode.h"

namespace qw::sync {
namespace {

// These builders prefix the detail with which action failed, so read failures and save failures
// stay distinct.
SyncError read_error(const std::string& detail) {
  return storage_error("Could not read which files sync with Quorvallen: " + detail);
}

SyncError save_error(const std::string& detail) {
  return storage_error("Could not save which files sync with Quorvallen: " + detail);
}

// The first character that is not white space; nothing when there is none.
std::optional<char32_t> first_visible(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = code_point_at(text, at);
    if (!is_white_space(c.value)) return c.value;
    at += c.bytes;
  }
  return std::nullopt;
}

// Keys are erased from both maps, so paths never keeps an entry without a link.
void drop_keys(records::LinkFile& file, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    file.links.erase(key);
    file.paths.erase(key);
  }
}

}  // namespace

// The exact key counts even when its file no longer exists. Other keys match only through
// same_file, which needs both files to exist, so a stale key is found only by its exact text.
std::vector<std::string> matching_keys(const records::LinkFile& file, const std::string& key) {
  std::vector<std::string> keys;
  if (file.links.contains(key)) keys.push_back(key);
  for (const auto& [other, link] : file.links) {
    // The key itself is skipped here so it is not listed twice.
    if (other != key && same_file(other, key)) keys.push_back(other);
  }
  return keys;
}

// Example: "/conf/sync-links.json" becomes "/conf/sync-links.corrupt.json". A leading dot is not
// an extension, because dot must be above 0.
std::string LinkStore::set_aside_path() const {
  const std::string folder = files::parent_folder(path_);
  std::string name(files::file_name(path_));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  // A folder that already ends in '/' (the root) gets no second slash.
  return (folder.back() == '/' ? folder : folder + "/") + name + ".corrupt.json";
}

LinkStore::Loaded LinkStore::set_aside() {
  if (std::rename(path_.c_str(), set_aside_path().c_str()) == 0) {
    log::warn(kSyncTarget, "the sync links file could not be understood; it was kept aside and sync starts with no links");
    // The file has moved, so an empty Loaded with not_set_aside false lets the next change write a
    // fresh file.
    return Loaded{};
  }
  // errno is read straight after rename fails, before the logging call can change it.
  const std::string reason = std::strerror(errno);
  log::warn(kSyncTarget, "the sync links file could not be understood and could not be kept aside (" + reason +
                             "); no link is saved until it can be");
  // not_set_aside is set, so readers get no links while load_for_change refuses to write.
  return Loaded{{}, true};
}

SyncResult<LinkStore::Loaded> LinkStore::load() {
  auto bytes = files::read_file(path_);
  if (!bytes) {
    // A file that does not exist yet means no links, and is not an error.
    if (bytes.error().kind == files::ErrorKind::NotFound) return Loaded{};
    return qw::unexpected(read_error(bytes.error().text));
  }
  // Invalid UTF-8, text not starting with '{', and JSON that does not parse into a LinkFile are
  // all set aside.
  if (!files::is_utf8(*bytes)) return set_aside();
  const auto first = first_visible(*bytes);
  if (!first) return Loaded{};  // blank: left as it is
  if (*first != U'{') return set_aside();
  auto parsed = records::link_file_from_json(*bytes);
  if (!parsed) return set_aside();
  return Loaded{std::move(*parsed), false};
}

SyncResult<records::LinkFile> LinkStore::load_for_change() {
  auto loaded = load();
  if (!loaded) return qw::unexpected(std::move(loaded).error());
  // A file that could not be moved aside must never be overwritten with a fresh record.
  if (loaded->not_set_aside) {
    return qw::unexpected(storage_error(
        "The record of which files sync with Quorvallen could not be read, and could not be set aside to start again."));
  }
  return std::move(loaded->file);
}

SyncResult<qw::Ok> LinkStore::save(records::LinkFile file) {
  // Every save stamps version 1, whatever version was read.
  file.version = 1;
  auto written = files::write_file(path_, records::link_file_to_json(file));
  if (!written) return qw::unexpected(save_error(written.error().text));
  return qw::Ok{};
}

SyncResult<std::optional<records::FileLink>> LinkStore::get(const std::string& path) {
  // The key is computed before locking, so a relative path fails without the file being read.
  auto key = link_key(path);
  if (!key) return qw::unexpected(std::move(key).error());
  const std::lock_guard guard(lock_);
  auto loaded = load();
  if (!loaded) return qw::unexpected(std::move(loaded).error());
  const auto keys = matching_keys(loaded->file, *key);
  if (keys.empty()) return std::optional<records::FileLink>();
  // When the exact key is present it comes first, so its link is preferred over an alias's link.
  return std::optional<records::FileLink>(loaded->file.links.at(keys.front()));
}

SyncResult<qw::Ok> LinkStore::set(const std::string& path, const records::FileLink& link) {
  // The page could not name such a file again after a restart, and the record holds text only.
  if (!files::is_utf8(path)) {
    return qw::unexpected(storage_error("Only a file whose name and folders are valid text can sync with a draft."));
  }
  auto key = link_key(path);
  if (!key) return qw::unexpected(std::move(key).error());
  const std::lock_guard guard(lock_);
  auto file = load_for_change();
  if (!file) return qw::unexpected(std::move(file).error());
  // Aliases of the same file are dropped, so the file ends with one link under the new key. The
  // path is kept exactly as given.
  drop_keys(*file, matching_keys(*file, *key));
  file->paths[*key] = path;
  file->links[*key] = link;
  return save(std::move(*file));
}

SyncResult<qw::Ok> LinkStore::remove(const std::string& path) {
  auto key = link_key(path);
  if (!key) return qw::unexpected(std::move(key).error());
  const std::lock_guard guard(lock_);
  auto file = load_for_change();
  if (!file) return qw::unexpected(std::move(file).error());
  const auto keys = matching_keys(*file, *key);
  // When nothing matches, the file is not rewritten.
  if (keys.empty()) return qw::Ok{};
  drop_keys(*file, keys);
  return save(std::move(*file));
}

SyncResult<std::vector<std::string>> LinkStore::linked_paths(const std::vector<std::string>& paths) {
  std::vector<std::pair<const std::string*, std::string>> keyed;
  for (const std::string& path : paths) {
    // A path that is not valid UTF-8, or that link_key refuses, is skipped instead of failing the
    // whole list.
    if (!files::is_utf8(path)) continue;
    // A pointer to the caller's string is kept so the answer returns each path exactly as given.
    // The pointer stays valid while paths lives.
    if (auto key = link_key(path)) keyed.emplace_back(&path, std::move(*key));
  }
  const std::lock_guard guard(lock_);
  auto loaded = load();
  if (!loaded) return qw::unexpected(std::move(loaded).error());
  std::vector<std::string> linked;
  for (const auto& [path, key] : keyed) {
    if (!matching_keys(loaded->file, key).empty()) linked.push_back(*path);
  }
  return linked;
}

SyncResult<std::vector<PairedLink>> LinkStore::paired_links(const std::vector<std::string>& draft_ids) {
  // A set makes each lookup logarithmic, and repeated ids have no effect.
  const std::set<std::string> wanted(draft_ids.begin(), draft_ids.end());
  const std::lock_guard guard(lock_);
  auto loaded = load();
  if (!loaded) return qw::unexpected(std::move(loaded).error());
  std::vector<PairedLink> entries;
  for (const auto& [key, link] : loaded->file.links) {
    if (!wanted.contains(link.draft_id)) continue;
    const auto recorded = loaded->file.paths.find(key);
    // When paths holds no entry for the key, the key itself stands in as the path.
    entries.push_back(PairedLink{link.draft_id, link.linked_at,
                                 recorded != loaded->file.paths.end() ? recorded->second : key});
  }
  return entries;
}

SyncResult<std::vector<records::FileLink>> LinkStore::links_for_file(const std::string& path) {
  auto key = link_key(path);
  if (!key) return qw::unexpected(std::move(key).error());
  const std::lock_guard guard(lock_);
  auto loaded = load();
  if (!loaded) return qw::unexpected(std::move(loaded).error());
  std::vector<records::FileLink> links;
  // at cannot fail here, because every match comes from this file's own links.
  for (const std::string& match : matching_keys(loaded->file, *key)) links.push_back(loaded->file.links.at(match));
  return links;
}

}  // namespace qw::sync
