/*
 * Manages presence on drafts. Checking in posts to the draft's session and records the draft in
 * the SessionRegistry once the answer is valid. Leaving sends a delete to the same path.
 * session_leave removes the draft from the registry before it sends. leave_session and
 * leave_sessions have no registry and throw their results away.
 */
#include "sync/editing_sessions.h"

#include "log/log.h"

namespace qw::sync {
namespace {

using records::JsonMember;
using records::JsonObject;
using records::JsonValue;

constexpr std::string_view kCheckIn = "session check in";
constexpr std::string_view kLeave = "session leave";

// These statuses all count as "no session remains": success, no content, and the 404 and 500 that
// check-in treats as presence not being offered.
bool session_gone(std::uint16_t status) { return status == 200 || status == 204 || status == 404 || status == 500; }

// Shared by every leave path. It makes the same id check as check-in before building the session
// path.
SyncResult<qw::Ok> send_leave(ServiceAccount& account, const std::string& id, const std::string& version) {
  if (!is_draft_id(id)) return qw::unexpected(log_sync_error(kLeave, std::nullopt, missing_error()));
  auto answer = authorized_request(account, kLeave, Method::del, "/drafts/" + id + "/session", nullptr, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  if (session_gone(answer->http_status)) return qw::Ok{};
  return qw::unexpected(sync_error_from_response(kLeave, *answer, false));
}

}  // namespace

SyncResult<std::optional<records::SessionState>> session_check_in(ServiceAccount& account, SessionRegistry& registry,
                                                                  const CheckInArgs& args) {
  const std::string& id = args.id;
  const bool wants_edit = args.wants_edit;
  const bool take_over = args.take_over;
  const std::string version = client_version();
  if (!is_draft_id(id)) return qw::unexpected(log_sync_error(kCheckIn, std::nullopt, missing_error()));
  const JsonValue body(JsonObject{JsonMember{"wants_edit", JsonValue(wants_edit)},
                                  JsonMember{"take_over", JsonValue(take_over)}});
  auto answer = authorized_request(account, kCheckIn, Method::post, "/drafts/" + id + "/session", &body, version);
  if (!answer) return qw::unexpected(std::move(answer).error());
  const std::uint16_t status = answer->http_status;
  if (status == 200) {
    auto state = records::session_state_from_json(answer->body);
    // A 200 whose body is not a session state becomes an error logged with its status, and the
    // registry is left unchanged.
    if (!state) return qw::unexpected(log_sync_error(kCheckIn, status, sync_error_from_bad_answer(*answer)));
    // The draft is registered only after the state has parsed, so the registry never holds a draft
    // whose check-in failed.
    registry.add(id);
    return std::optional<records::SessionState>(std::move(*state));
  }
  // A 404 or 500 means the service offers no sessions. This is logged at info level and returned
  // as an empty optional, not as an error.
  if (status == 404 || status == 500) {
    log::info(kSyncTarget, "sync: " + std::string(kCheckIn) + ": not available (HTTP " + std::to_string(status) +
                               "), presence is off");
    return std::optional<records::SessionState>();
  }
  return qw::unexpected(sync_error_from_response(kCheckIn, *answer, false));
}

SyncResult<qw::Ok> session_leave(ServiceAccount& account, SessionRegistry& registry, const DraftIdArgs& args) {
  // The draft is removed from the registry first, even when the id is malformed or the request
  // fails.
  registry.remove(args.id);
  return send_leave(account, args.id, client_version());
}

void leave_session(ServiceAccount& account, const std::string& id, const std::string& version) {
  (void)send_leave(account, id, version);
}

void leave_sessions(ServiceAccount& account, const std::vector<std::string>& ids, const std::string& version) {
  // leave_session returns nothing, so one failure does not stop the remaining ids.
  for (const std::string& id : ids) leave_session(account, id, version);
}

}  // namespace qw::sync
