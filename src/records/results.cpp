/*
 * Turns the command answers declared in results.h into the page's JSON. Each plain record gets a
 * Shape specialisation that pairs its camelCase keys with its members, and its write_json overload
 * hands it to write_record. Each variant answer goes through write_variant, which looks up the
 * held alternative's tag and writes that form under a `kind` or `state` key. The *_to_json
 * functions wrap to_json with a chosen Layout, so they end up in the same write_json overloads.
 */
#include "records/results.h"

#include <tuple>

#include "records/record_shape.h"

namespace qw::records {

// Keys are listed in member order; modifiedMs is the only key here that differs from its member's
// name.
template <>
struct Shape<OpenedFile> {
  static constexpr std::string_view name = "OpenedFile";
  static constexpr std::tuple fields{
      field("path", &OpenedFile::path),
      field("name", &OpenedFile::name),
      field("contents", &OpenedFile::contents),
      field("modifiedMs", &OpenedFile::modified_ms),
  };
};

// Same keys as OpenedFile without contents, so a "saved" SaveResult carries no script text.
template <>
struct Shape<SavedFile> {
  static constexpr std::string_view name = "SavedFile";
  static constexpr std::tuple fields{
      field("path", &SavedFile::path),
      field("name", &SavedFile::name),
      field("modifiedMs", &SavedFile::modified_ms),
  };
};

template <>
struct Shape<ChangedOnDisk> {
  static constexpr std::string_view name = "ChangedOnDisk";
  static constexpr std::tuple fields{field("diskModifiedMs", &ChangedOnDisk::disk_modified_ms)};
};

// An empty field tuple: inside ReopenResult this form writes only the tag member, `kind` with
// "none".
template <>
struct Shape<ReopenNone> {
  static constexpr std::string_view name = "ReopenNone";
  static constexpr std::tuple<> fields{};
};

template <>
struct Shape<ReopenMissing> {
  static constexpr std::string_view name = "ReopenMissing";
  static constexpr std::tuple fields{field("path", &ReopenMissing::path), field("name", &ReopenMissing::name)};
};

template <>
struct Shape<ReopenUnreachable> {
  static constexpr std::string_view name = "ReopenUnreachable";
  static constexpr std::tuple fields{field("path", &ReopenUnreachable::path),
                                     field("name", &ReopenUnreachable::name)};
};

template <>
struct Shape<ReopenUnreadable> {
  static constexpr std::string_view name = "ReopenUnreadable";
  static constexpr std::tuple fields{
      field("path", &ReopenUnreadable::path),
      field("name", &ReopenUnreadable::name),
      field("message", &ReopenUnreadable::message),
  };
};

template <>
struct Shape<RecentFile> {
  static constexpr std::string_view name = "RecentFile";
  static constexpr std::tuple fields{field("path", &RecentFile::path), field("name", &RecentFile::name)};
};

template <>
struct Shape<PairedFile> {
  static constexpr std::string_view name = "PairedFile";
  static constexpr std::tuple fields{
      field("path", &PairedFile::path),
      field("name", &PairedFile::name),
      field("exists", &PairedFile::exists),
  };
};

template <>
struct Shape<SavedCopy> {
  static constexpr std::string_view name = "SavedCopy";
  static constexpr std::tuple fields{
      field("path", &SavedCopy::path),
      field("name", &SavedCopy::name),
      field("beside", &SavedCopy::beside),
  };
};

// DraftSummary has no fountain_source member, so only the conflict form's nested `draft` carries
// the script text.
template <>
struct Shape<PushStored> {
  static constexpr std::string_view name = "PushStored";
  static constexpr std::tuple fields{field("draft", &PushStored::draft)};
};

template <>
struct Shape<PushConflict> {
  static constexpr std::string_view name = "PushConflict";
  static constexpr std::tuple fields{field("draft", &PushConflict::draft)};
};

template <>
struct Shape<AccountStatus> {
  static constexpr std::string_view name = "AccountStatus";
  static constexpr std::tuple fields{field("userId", &AccountStatus::user_id), field("email", &AccountStatus::email)};
};

template <>
struct Shape<ConnectStart> {
  static constexpr std::string_view name = "ConnectStart";
  static constexpr std::tuple fields{
      field("userCode", &ConnectStart::user_code),
      field("verificationUri", &ConnectStart::verification_uri),
      field("verificationUriComplete", &ConnectStart::verification_uri_complete),
      field("opened", &ConnectStart::opened),
      field("expiresIn", &ConnectStart::expires_in),
      field("interval", &ConnectStart::interval),
  };
};

// Four of the five poll forms have no members and write only the tag. PollConnected nests its
// AccountStatus under `account`, for example
// {"state":"connected","account":{"userId":"u1","email":null}}.
template <>
struct Shape<PollPending> {
  static constexpr std::string_view name = "PollPending";
  static constexpr std::tuple<> fields{};
};
template <>
struct Shape<PollSlowDown> {
  static constexpr std::string_view name = "PollSlowDown";
  static constexpr std::tuple<> fields{};
};
template <>
struct Shape<PollConnected> {
  static constexpr std::string_view name = "PollConnected";
  static constexpr std::tuple fields{field("account", &PollConnected::account)};
};
template <>
struct Shape<PollDenied> {
  static constexpr std::string_view name = "PollDenied";
  static constexpr std::tuple<> fields{};
};
template <>
struct Shape<PollExpired> {
  static constexpr std::string_view name = "PollExpired";
  static constexpr std::tuple<> fields{};
};

namespace {

// Writes the variant's form under its tag; `tags` follows the order of the variant's types.
template <class Variant, std::size_t N>
void write_variant(JsonWriter& w, std::string_view tag_key, const std::string_view (&tags)[N],
                   const Variant& result) {
  // Only the count is checked. The table must also list tags in the variant's alternative order,
  // because a swapped pair would still compile and would mislabel both forms.
  static_assert(N == std::variant_size_v<Variant>);
  // result.index() is the zero-based position of the held alternative. A ReopenResult holding
  // ReopenMissing has index 2 and is written under "missing". visit passes the matching form to
  // write_tagged, which puts the tag before that form's members.
  std::visit([&](const auto& form) { write_tagged(w, tag_key, tags[result.index()], form); }, result);
}

// Index-aligned with SaveResult = variant<SavedFile, ChangedOnDisk>; the other three tables follow
// ReopenResult, PushResult and ConnectPoll in the same way.
constexpr std::string_view save_result_tags[] = {"saved", "changedOnDisk"};
constexpr std::string_view reopen_result_tags[] = {"none", "opened", "missing", "unreachable", "unreadable"};
constexpr std::string_view push_result_tags[] = {"stored", "conflict"};
constexpr std::string_view connect_poll_tags[] = {"pending", "slowDown", "connected", "denied", "expired"};

}  // namespace

void write_json(JsonWriter& w, const OpenedFile& file) { write_record(w, file); }
void write_json(JsonWriter& w, const SavedFile& file) { write_record(w, file); }
// Each variant answer picks its tag key here: SaveResult and ReopenResult use `kind`, while
// PushResult and ConnectPoll use `state`.
void write_json(JsonWriter& w, const SaveResult& result) { write_variant(w, "kind", save_result_tags, result); }
void write_json(JsonWriter& w, const ReopenResult& result) { write_variant(w, "kind", reopen_result_tags, result); }
void write_json(JsonWriter& w, const RecentFile& file) { write_record(w, file); }
void write_json(JsonWriter& w, const PairedFile& file) { write_record(w, file); }
void write_json(JsonWriter& w, const SavedCopy& copy) { write_record(w, copy); }
void write_json(JsonWriter& w, const PushResult& result) { write_variant(w, "state", push_result_tags, result); }
void write_json(JsonWriter& w, const AccountStatus& status) { write_record(w, status); }
void write_json(JsonWriter& w, const ConnectStart& start) { write_record(w, start); }
void write_json(JsonWriter& w, const ConnectPoll& poll) { write_variant(w, "state", connect_poll_tags, poll); }

// Each wrapper passes the Layout on to to_json, which reaches the matching write_json overload
// above; the header makes compact the default.
std::string opened_file_to_json(const OpenedFile& file, Layout layout) { return to_json(file, layout); }
std::string saved_file_to_json(const SavedFile& file, Layout layout) { return to_json(file, layout); }
std::string save_result_to_json(const SaveResult& result, Layout layout) { return to_json(result, layout); }
std::string reopen_result_to_json(const ReopenResult& result, Layout layout) { return to_json(result, layout); }
std::string recent_file_to_json(const RecentFile& file, Layout layout) { return to_json(file, layout); }
std::string paired_file_to_json(const PairedFile& file, Layout layout) { return to_json(file, layout); }
std::string saved_copy_to_json(const SavedCopy& copy, Layout layout) { return to_json(copy, layout); }
std::string push_result_to_json(const PushResult& result, Layout layout) { return to_json(result, layout); }
std::string account_status_to_json(const AccountStatus& status, Layout layout) { return to_json(status, layout); }
std::string connect_start_to_json(const ConnectStart& start, Layout layout) { return to_json(start, layout); }
std::string connect_poll_to_json(const ConnectPoll& poll, Layout layout) { return to_json(poll, layout); }

}  // namespace qw::records
