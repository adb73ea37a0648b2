/*
 * Wraps every sync request in the same sequence: read the stored key, send through the account,
 * then turn a missing key, an unreadable credential store, no answer, a too-old client or a 401
 * into a logged SyncError before any caller sees a status. Any other answer is passed back
 * whatever its status, so callers still judge the status themselves. The *_from_answer readers
 * then pull one member out of such an answer through read_member, which maps an absent or
 * unreadable member to the bad-answer error.
 */
#include "sync/service_request.h"

namespace qw::sync {
namespace {

// Read is the records reader for T; its result is tested as a bool and dereferenced for the value.
// A body that is not an object, a missing member and a failed read all give the same logged error.
template <class T, class Read>
SyncResult<T> read_member(std::string_view label, const TransportResponse& answer, std::string_view member,
                          Read read) {
  const records::JsonValue* value = answer.body.as_object() != nullptr ? answer.body.find(member) : nullptr;
  if (value != nullptr) {
    auto record = read(*value);
    if (record) return std::move(*record);
  }
  return qw::unexpected(log_sync_error(label, answer.http_status, sync_error_from_bad_answer(answer)));
}

}  // namespace

SyncResult<TransportResponse> authorized_request(ServiceAccount& account, std::string_view label, Method method,
                                                 const std::string& path, const records::JsonValue* body,
                                                 std::string_view client_version) {
  auto key = account.stored_key();
  if (!key) return qw::unexpected(log_sync_error(label, std::nullopt, keychain_error()));
  // The store was read but holds no key, which is reported as not connected rather than as a
  // keychain failure.
  if (!*key) return qw::unexpected(log_sync_error(label, std::nullopt, not_connected_error()));
  const std::string api_key = std::move(**key);

  // The transport's own words are not the writer's: any failure to get an answer is "offline".
  auto answer = account.send(method, path, body, api_key);
  if (!answer) return qw::unexpected(log_sync_error(label, std::nullopt, offline_error()));

  // Before the status: a service that wants a newer program may also refuse the key, and the key
  // must then be kept.
  if (auto min_version = check_min_client(answer->min_client, client_version)) {
    return qw::unexpected(log_sync_error(label, answer->http_status, update_required_error(std::move(*min_version))));
  }
  // The key is forgotten only once the version check has passed, and forget_key is given the key
  // that was sent, so a different key stored meanwhile is kept.
  if (answer->http_status == 401) {
    account.forget_key(api_key);
    return qw::unexpected(log_sync_error(label, answer->http_status, not_connected_error()));
  }
  return std::move(*answer);
}

SyncResult<std::vector<records::DraftSummary>> drafts_from_answer(std::string_view label,
                                                                   const TransportResponse& answer,
                                                                   std::string_view member) {
  return read_member<std::vector<records::DraftSummary>>(label, answer, member, records::draft_summaries_from_json);
}

SyncResult<records::DraftSummary> draft_summary_from_answer(std::string_view label, const TransportResponse& answer,
                                                            std::string_view member) {
  return read_member<records::DraftSummary>(label, answer, member, records::draft_summary_from_json);
}

SyncResult<records::Draft> draft_from_answer(std::string_view label, const TransportResponse& answer,
                                             std::string_view member) {
  return read_member<records::Draft>(label, answer, member, records::draft_from_json);
}

}  // namespace qw::sync
