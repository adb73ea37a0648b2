#pragma once
// The records that exist only as command answers, written compact: keys in declared order,
// every key written, an empty optional as null. A tagged record is one object whose first member
// is the tag (`kind` or `state`) followed by that form's members; a form without members is the
// tag alone.
//
// Whole answers: to_json(value) from records/json_writer.h writes any of these, lists of them
// (`recent_files`: std::vector<RecentFile>), maps (`sync_paired_files`:
// std::map<std::string, std::vector<PairedFile>>, keys in bytewise order) and optionals (null).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "records/json_writer.h"
#include "records/service.h"

namespace qw::records {

struct OpenedFile {
  std::string path;
  std::string name;
  std::string contents;
  std::uint64_t modified_ms = 0;  // modifiedMs
  bool operator==(const OpenedFile&) const = default;
};

struct SavedFile {
  std::string path;
  std::string name;
  std::uint64_t modified_ms = 0;  // modifiedMs
  bool operator==(const SavedFile&) const = default;
};

// SaveResult, tag `kind`: "saved" (the SavedFile's members) or "changedOnDisk".
struct ChangedOnDisk {
  std::uint64_t disk_modified_ms = 0;  // diskModifiedMs
  bool operator==(const ChangedOnDisk&) const = default;
};
using SaveResult = std::variant<SavedFile, ChangedOnDisk>;

// ReopenResult, tag `kind`: "none", "opened" (the OpenedFile's members), "missing",
// "unreachable", "unreadable".
struct ReopenNone {
  bool operator==(const ReopenNone&) const = default;
};
struct ReopenMissing {  // the file is not there, or the path names a folder
  std::string path;
  std::string name;
  bool operator==(const ReopenMissing&) const = default;
};
struct ReopenUnreachable {  // the check did not answer in time
  std::string path;
  std::string name;
  bool operator==(const ReopenUnreachable&) const = default;
};
struct ReopenUnreadable {
  std::string path;
  std::string name;
  std::string message;  // the sentence for the writer
  bool operator==(const ReopenUnreadable&) const = default;
};
using ReopenResult = std::variant<ReopenNone, OpenedFile, ReopenMissing, ReopenUnreachable, ReopenUnreadable>;

struct RecentFile {
  std::string path;
  std::string name;
  bool operator==(const RecentFile&) const = default;
};

struct PairedFile {
  std::string path;
  std::string name;
  bool exists = false;
  bool operator==(const PairedFile&) const = default;
};

struct SavedCopy {
  std::string path;
  std::string name;
  bool beside = false;  // next to the script (false: in the sync-copies folder)
  bool operator==(const SavedCopy&) const = default;
};

// PushResult, tag `state`: "stored" with the draft without its text, "conflict" with the
// service's draft and its text, each under `draft`.
struct PushStored {
  DraftSummary draft;
  bool operator==(const PushStored&) const = default;
};
struct PushConflict {
  Draft draft;
  bool operator==(const PushConflict&) const = default;
};
using PushResult = std::variant<PushStored, PushConflict>;

struct AccountStatus {
  std::string user_id;               // userId
  std::optional<std::string> email{};  // null when unknown
  bool operator==(const AccountStatus&) const = default;
};

struct ConnectStart {
  std::string user_code;                  // userCode
  std::string verification_uri;           // verificationUri
  std::string verification_uri_complete;  // verificationUriComplete
  bool opened = false;                    // the browser was opened on the link page
  std::uint64_t expires_in = 0;           // expiresIn, seconds
  std::uint64_t interval = 0;             // seconds between polls
  bool operator==(const ConnectStart&) const = default;
};

// ConnectPoll, tag `state`: "pending", "slowDown", "connected" (with `account`), "denied",
// "expired".
struct PollPending {
  bool operator==(const PollPending&) const = default;
};
struct PollSlowDown {
  bool operator==(const PollSlowDown&) const = default;
};
struct PollConnected {
  AccountStatus account;
  bool operator==(const PollConnected&) const = default;
};
struct PollDenied {
  bool operator==(const PollDenied&) const = default;
};
struct PollExpired {
  bool operator==(const PollExpired&) const = default;
};
using ConnectPoll = std::variant<PollPending, PollSlowDown, PollConnected, PollDenied, PollExpired>;

void write_json(JsonWriter& w, const OpenedFile& file);
void write_json(JsonWriter& w, const SavedFile& file);
void write_json(JsonWriter& w, const SaveResult& result);
void write_json(JsonWriter& w, const ReopenResult& result);
void write_json(JsonWriter& w, const RecentFile& file);
void write_json(JsonWriter& w, const PairedFile& file);
void write_json(JsonWriter& w, const SavedCopy& copy);
void write_json(JsonWriter& w, const PushResult& result);
void write_json(JsonWriter& w, const AccountStatus& status);
void write_json(JsonWriter& w, const ConnectStart& start);
void write_json(JsonWriter& w, const ConnectPoll& poll);

std::string opened_file_to_json(const OpenedFile& file, Layout layout = Layout::compact);
std::string saved_file_to_json(const SavedFile& file, Layout layout = Layout::compact);
std::string save_result_to_json(const SaveResult& result, Layout layout = Layout::compact);
std::string reopen_result_to_json(const ReopenResult& result, Layout layout = Layout::compact);
std::string recent_file_to_json(const RecentFile& file, Layout layout = Layout::compact);
std::string paired_file_to_json(const PairedFile& file, Layout layout = Layout::compact);
std::string saved_copy_to_json(const SavedCopy& copy, Layout layout = Layout::compact);
std::string push_result_to_json(const PushResult& result, Layout layout = Layout::compact);
std::string account_status_to_json(const AccountStatus& status, Layout layout = Layout::compact);
std::string connect_start_to_json(const ConnectStart& start, Layout layout = Layout::compact);
std::string connect_poll_to_json(const ConnectPoll& poll, Layout layout = Layout::compact);

}  // namespace qw::records
