/*
 * Holds the draft commands. Each one checks its input locally, sends a single request through
 * authorized_request with the client version, and maps the HTTP status to a record or a SyncError.
 * A malformed id or an oversized script fails before any request is made, and is logged under the
 * command's label with no status. Statuses the command does not expect go to
 * sync_error_from_response.
 */
#include "sync/drafts.h"

#include "lib/sessions.h"
#include "sync/unicode.h"

namespace qw::sync {
namespace {

using records::JsonMember;
using records::JsonObject;
using records::JsonValue;

// Labels that name each command in authorized_request, in the logs and in the errors built for it.
constexpr std::string_view kList = "list drafts";
constexpr std::string_view kGet = "get draft";
constexpr std::string_view kCreate = "create draft";
constexpr std::string_view kPush = "push";

}  // namespace

// Example: 1,000,000 ASCII bytes are 1,000,000 units, which is over the limit. 1,000,000 bytes of
// three-byte characters are about 333,334 units, which is within it.
bool script_too_large(std::string_view text) {
  // No text has more UTF-16 units than UTF-8 bytes, so a short one needs no counting.
  if (text.size() <= kMaxScriptUnits) return false;
  return utf16_length(text) > kMaxScriptUnits;
}

// Trims the title and keeps whole code points until 200 UTF-16 units are used. It then trims again
// and falls back to "Untitled" when nothing is left.
std::string new_draft_title(std::string_view title) {
  title = trim_white_space(title);
  std::size_t units = 0;
  std::size_t keep = 0;
  while (keep < title.size()) {
    const CodePoint c = code_point_at(title, keep);
    // A code point above 0xFFFF needs a surrogate pair. Example: 101 emoji keep 100 (200 units),
    // because the 101st would reach 202.
    units += c.value > 0xFFFF ? 2 : 1;
    // The loop breaks before adding the code point's bytes, so a character is never cut in half.
    if (units > kMaxTitleUnits) break;
    keep += c.bytes;
  }
  // Cutting at the limit can leave white space at the end, so the kept part is trimmed again.
  const std::string_view kept = trim_white_space_end(title.substr(0, keep));
  return kept.empty() ? std::string("Untitled") : std::string(kept);
}

SyncResult<std::vector<records::DraftSummary>> list_drafts(ServiceAccount& account) {
  const std::string version = client_version();
  auto answer = authorized_request(account, kList, Method::get, "/drafts", nullptr, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  // Only 200 counts as success. The list is read from the "drafts" member of the answer.
  if (answer->http_status == 200) return drafts_from_answer(kList, *answer, "drafts");
  return qw::unexpected(sync_error_from_response(kList, *answer, false));
}

SyncResult<records::Draft> get_draft(ServiceAccount& account, const DraftIdArgs& args) {
  const std::string& id = args.id;
  const std::string version = client_version();
  // The id is checked before it is placed in the request path, and a bad id is reported as
  // missing.
  if (!is_draft_id(id)) return qw::unexpected(log_sync_error(kGet, std::nullopt, missing_error()));
  auto answer = authorized_request(account, kGet, Method::get, "/drafts/" + id, nullptr, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  if (answer->http_status == 200) return draft_from_answer(kGet, *answer, "draft");
  return qw::unexpected(sync_error_from_response(kGet, *answer, true));
}

SyncResult<records::Draft> create_draft(ServiceAccount& account, const CreateDraftArgs& args) {
  const records::NewDraft& draft = args.draft;
  const std::string version = client_version();
  if (script_too_large(draft.fountain_source)) {
    return qw::unexpected(log_sync_error(kCreate, std::nullopt, too_large_error()));
  }
  // The title is normalised by new_draft_title, while the source is sent exactly as given once its
  // size has passed the check.
  const JsonValue body(JsonObject{JsonMember{"title", JsonValue(new_draft_title(draft.title))},
                                  JsonMember{"fountain_source", JsonValue(draft.fountain_source)}});
  auto answer = authorized_request(account, kCreate, Method::post, "/drafts", &body, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  // Create accepts both 200 and 201 and reads the new draft from "draft".
  if (answer->http_status == 200 || answer->http_status == 201) return draft_from_answer(kCreate, *answer, "draft");
  return qw::unexpected(sync_error_from_response(kCreate, *answer, false));
}

SyncResult<records::PushResult> push_draft(ServiceAccount& account, const PushArgs& args) {
  const records::PushRequest& request = args.request;
  const std::string version = client_version();
  if (!is_draft_id(request.id)) return qw::unexpected(log_sync_error(kPush, std::nullopt, missing_error()));
  if (script_too_large(request.fountain_source)) {
    return qw::unexpected(log_sync_error(kPush, std::nullopt, too_large_error()));
  }
  JsonObject members{JsonMember{"fountain_source", JsonValue(request.fountain_source)},
                     JsonMember{"base_updated_at", JsonValue(request.base_updated_at)}};
  // The member is only added when the flag is present and true. An absent or false flag leaves it
  // out entirely.
  if (request.snapshot_replaced.value_or(false)) members.push_back(JsonMember{"snapshot_replaced", JsonValue(true)});
  const JsonValue body(std::move(members));
  auto answer = authorized_request(account, kPush, Method::put, "/drafts/" + request.id + "/source", &body, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  // A stored push returns only a summary of the draft, wrapped as PushStored.
  if (answer->http_status == 200) {
    auto stored = draft_summary_from_answer(kPush, *answer, "draft");
    if (!stored) return qw::unexpected(std::move(stored).error());
    return records::PushResult(records::PushStored{std::move(*stored)});
  }
  // A 409 is not an error. Its body carries the service's current draft, which is returned as a
  // PushConflict value, so callers must check which variant they received.
  if (answer->http_status == 409) {
    auto current = draft_from_answer(kPush, *answer, "draft");
    if (!current) return qw::unexpected(std::move(current).error());
    return records::PushResult(records::PushConflict{std::move(*current)});
  }
  return qw::unexpected(sync_error_from_response(kPush, *answer, true));
}

}  // namespace qw::sync
