#pragma once
// The records the program keeps on disk and in the credential store, with their exact JSON forms.
//
// Every writer answers the complete document (UTF-8, no byte-order mark, no final line break);
// the Layout argument defaults to the form the document is stored in. Every reader takes either
// the document's bytes (exactly one JSON value; a key repeated inside a record fails with
// "duplicate field `k`") or an already parsed value, and answers the record or the reader's
// message; a record is never partly read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "records/json_value.h"
#include "records/json_writer.h"

namespace qw::records {

// The link of one local script to a draft on the service. Inside sync-links.json, the argument
// `link` of sync_link_set and the answer of sync_link_get. All six keys required.
struct FileLink {
  std::string draft_id;         // draftId
  std::string draft_title;      // draftTitle
  std::string user_id;          // userId
  std::string base_updated_at;  // baseUpdatedAt: the service's time stamp text, never parsed
  std::string synced_hash;      // syncedHash: lower-case hex SHA-256 of the synced text, or ""
  std::string linked_at;        // linkedAt
  bool operator==(const FileLink&) const = default;
};

// sync-links.json. Every field defaulted: "{}" and "[]" are an empty document.
struct LinkFile {
  std::uint32_t version = 0;                    // the store writes 1 and accepts any value
  std::map<std::string, FileLink> links;        // link key -> link
  std::map<std::string, std::string> paths;     // link key -> path as the page gave it
  bool operator==(const LinkFile&) const = default;
};

// recent-files.json: newest first.
struct RecentFiles {
  std::vector<std::string> paths;
  bool operator==(const RecentFiles&) const = default;
};

// recovery.json, and the answer of read_recovery.
struct Recovery {
  std::string contents;                           // the unsaved script text
  std::optional<std::string> path{};                // null for a new script
  std::optional<std::string> name{};                // display name, or null
  std::optional<std::uint64_t> base_modified_ms{};  // baseModifiedMs
  std::uint64_t saved_at_ms = 0;                  // savedAtMs (required)
  bool operator==(const Recovery&) const = default;
};

// last-script.json.
struct Record {
  std::optional<std::string> path{};  // the script to reopen at the next start
  bool operator==(const Record&) const = default;
};

// The account's user, inside StoredKey and in the service's device-link answer.
struct AccountUser {
  std::string id;
  std::optional<std::string> email{};
  bool operator==(const AccountUser&) const = default;
};

// The text of the credential entry holding this computer's API key.
struct StoredKey {
  std::string api_key;     // api_key
  AccountUser user;        // user
  bool confirmed = false;  // defaulted: may be left off, always written
  bool operator==(const StoredKey&) const = default;
};

void write_json(JsonWriter& w, const FileLink& link);
void write_json(JsonWriter& w, const LinkFile& file);
void write_json(JsonWriter& w, const RecentFiles& recent);
void write_json(JsonWriter& w, const Recovery& recovery);
void write_json(JsonWriter& w, const Record& record);
void write_json(JsonWriter& w, const AccountUser& user);
void write_json(JsonWriter& w, const StoredKey& key);

std::string file_link_to_json(const FileLink& link, Layout layout = Layout::compact);
std::string link_file_to_json(const LinkFile& file, Layout layout = Layout::pretty);
// Paths that are not valid UTF-8 are left out of the document (they cannot be written as JSON
// text); the rest of the list is written, so one such path never blocks saving the list.
std::string recent_files_to_json(const RecentFiles& recent, Layout layout = Layout::pretty);
std::string recovery_to_json(const Recovery& recovery, Layout layout = Layout::compact);
std::string last_script_to_json(const Record& record, Layout layout = Layout::compact);
std::string account_user_to_json(const AccountUser& user, Layout layout = Layout::compact);
std::string stored_key_to_json(const StoredKey& key, Layout layout = Layout::compact);

Expected<FileLink, std::string> file_link_from_json(std::string_view document);
Expected<FileLink, std::string> file_link_from_json(const JsonValue& value);
// The same, as the reader's overload for a command argument (records/json_reader.h).
bool read_json(const JsonValue& value, FileLink& out, std::string& error);
Expected<LinkFile, std::string> link_file_from_json(std::string_view document);
Expected<LinkFile, std::string> link_file_from_json(const JsonValue& value);
Expected<RecentFiles, std::string> recent_files_from_json(std::string_view document);
Expected<RecentFiles, std::string> recent_files_from_json(const JsonValue& value);
Expected<Recovery, std::string> recovery_from_json(std::string_view document);
Expected<Recovery, std::string> recovery_from_json(const JsonValue& value);
Expected<Record, std::string> last_script_from_json(std::string_view document);
Expected<Record, std::string> last_script_from_json(const JsonValue& value);
Expected<AccountUser, std::string> account_user_from_json(std::string_view document);
Expected<AccountUser, std::string> account_user_from_json(const JsonValue& value);
Expected<StoredKey, std::string> stored_key_from_json(std::string_view document);
Expected<StoredKey, std::string> stored_key_from_json(const JsonValue& value);

}  // namespace qw::records
