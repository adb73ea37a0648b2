/*
 * Gives the on-disk and credential-store records their JSON keys and connects them to the shared
 * reader and writer. Records are written through write_record, except RecentFiles, whose writer is
 * built by hand. They are read through read_document from raw bytes or through from_value from a
 * parsed value. field marks a key as required on reading, and defaulted_field lets it be left off.
 */
#include "records/stored.h"

#include <tuple>

#include "records/record_shape.h"

namespace qw::records {

template <>
struct Shape<FileLink> {
  static constexpr std::string_view name = "FileLink";
  // Unlike the service records, each key here is a single name used both for reading and for
  // writing.
  static constexpr std::tuple fields{
      field("draftId", &FileLink::draft_id),
      field("draftTitle", &FileLink::draft_title),
      field("userId", &FileLink::user_id),
      field("baseUpdatedAt", &FileLink::base_updated_at),
      field("syncedHash", &FileLink::synced_hash),
      field("linkedAt", &FileLink::linked_at),
  };
};

template <>
struct Shape<LinkFile> {
  static constexpr std::string_view name = "LinkFile";
  // All three entries are defaulted, so an absent version reads as 0 and an absent links or paths
  // reads as an empty map; the two maps are kept separately under the same link keys.
  static constexpr std::tuple fields{
      defaulted_field("version", &LinkFile::version),
      defaulted_field("links", &LinkFile::links),
      defaulted_field("paths", &LinkFile::paths),
  };
};

template <>
struct Shape<RecentFiles> {
  static constexpr std::string_view name = "RecentFiles";
  static constexpr std::tuple fields{field("paths", &RecentFiles::paths)};
};

template <>
struct Shape<Recovery> {
  static constexpr std::string_view name = "Recovery";
  static constexpr std::tuple fields{
      field("contents", &Recovery::contents),
      field("path", &Recovery::path),
      field("name", &Recovery::name),
      field("baseModifiedMs", &Recovery::base_modified_ms),
      field("savedAtMs", &Recovery::saved_at_ms),
  };
};

template <>
struct Shape<Record> {
  static constexpr std::string_view name = "Record";
  static constexpr std::tuple fields{field("path", &Record::path)};
};

template <>
struct Shape<AccountUser> {
  static constexpr std::string_view name = "AccountUser";
  static constexpr std::tuple fields{
      field("id", &AccountUser::id),
      field("email", &AccountUser::email),
  };
};

template <>
struct Shape<StoredKey> {
  static constexpr std::string_view name = "StoredKey";
  // api_key keeps its snake_case spelling in the stored entry. confirmed is the only defaulted
  // key, so an entry saved without it reads as false.
  static constexpr std::tuple fields{
      field("api_key", &StoredKey::api_key),
      field("user", &StoredKey::user),
      defaulted_field("confirmed", &StoredKey::confirmed),
  };
};

void write_json(JsonWriter& w, const FileLink& link) { write_record(w, link); }
void write_json(JsonWriter& w, const LinkFile& file) { write_record(w, file); }
void write_json(JsonWriter& w, const Recovery& recovery) { write_record(w, recovery); }
void write_json(JsonWriter& w, const Record& record) { write_record(w, record); }
void write_json(JsonWriter& w, const AccountUser& user) { write_record(w, user); }
void write_json(JsonWriter& w, const StoredKey& key) { write_record(w, key); }

// Written by hand instead of through write_record so that it can filter. Any member added to
// RecentFiles must be written here as well as listed in its Shape.
void write_json(JsonWriter& w, const RecentFiles& recent) {
  // A path that is not UTF-8 cannot be JSON text; leaving it out keeps the rest of the list
  // savable instead of failing every later write of the file.
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const std::string& path : recent.paths) {
    // Filtering keeps the order of the kept paths: {"a", <invalid bytes>, "b"} writes ["a","b"],
    // and an empty or all-invalid list writes an empty array.
    if (is_valid_utf8(path)) w.string(path);
  }
  w.end_array();
  w.end_object();
}

// The header's Layout defaults differ per document: pretty for the link and recent-files
// documents, compact for the rest.
std::string file_link_to_json(const FileLink& link, Layout layout) { return to_json(link, layout); }
std::string link_file_to_json(const LinkFile& file, Layout layout) { return to_json(file, layout); }
std::string recent_files_to_json(const RecentFiles& recent, Layout layout) { return to_json(recent, layout); }
std::string recovery_to_json(const Recovery& recovery, Layout layout) { return to_json(recovery, layout); }
std::string last_script_to_json(const Record& record, Layout layout) { return to_json(record, layout); }
std::string account_user_to_json(const AccountUser& user, Layout layout) { return to_json(user, layout); }
std::string stored_key_to_json(const StoredKey& key, Layout layout) { return to_json(key, layout); }

// The string_view overloads parse the whole document's bytes; the JsonValue overloads read a value
// that has already been parsed, such as a member of a command argument.
Expected<FileLink, std::string> file_link_from_json(std::string_view document) {
  return read_document<FileLink>(document);
}
Expected<FileLink, std::string> file_link_from_json(const JsonValue& value) { return from_value<FileLink>(value); }
// The bool form of the same reader: it answers true on success with the record in out, and
// otherwise error holds the message.
bool read_json(const JsonValue& value, FileLink& out, std::string& error) {
  return read_json<FileLink>(value, out, error);
}

Expected<LinkFile, std::string> link_file_from_json(std::string_view document) {
  return read_document<LinkFile>(document);
}
Expected<LinkFile, std::string> link_file_from_json(const JsonValue& value) { return from_value<LinkFile>(value); }

Expected<RecentFiles, std::string> recent_files_from_json(std::string_view document) {
  return read_document<RecentFiles>(document);
}
Expected<RecentFiles, std::string> recent_files_from_json(const JsonValue& value) {
  return from_value<RecentFiles>(value);
}

Expected<Recovery, std::string> recovery_from_json(std::string_view document) {
  return read_document<Recovery>(document);
}
Expected<Recovery, std::string> recovery_from_json(const JsonValue& value) { return from_value<Recovery>(value); }

// last-script.json is read into the Record type, whose only member is the optional path.
Expected<Record, std::string> last_script_from_json(std::string_view document) {
  return read_document<Record>(document);
}
Expected<Record, std::string> last_script_from_json(const JsonValue& value) { return from_value<Record>(value); }

Expected<AccountUser, std::string> account_user_from_json(std::string_view document) {
  return read_document<AccountUser>(document);
}
Expected<AccountUser, std::string> account_user_from_json(const JsonValue& value) {
  return from_value<AccountUser>(value);
}

Expected<StoredKey, std::string> stored_key_from_json(std::string_view document) {
  return read_document<StoredKey>(document);
}
Expected<StoredKey, std::string> stored_key_from_json(const JsonValue& value) {
  return from_value<StoredKey>(value);
}

}  // namespace qw::records
