#pragma once
// Every request the sync commands send: the stored key as bearer, the failures that come before a
// status is worth reading turned into sync errors, and the readers of successful answers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/service.h"
#include "sync/service_account.h"
#include "sync/sync_errors.h"

namespace qw::sync {

template <class T>
using SyncResult = qw::Expected<T, SyncError>;

// The answer, whatever its status, or the error (already logged): no key, an unreadable credential
// store, no answer, a newer program required, or a rejected key (which is then forgotten).
SyncResult<TransportResponse> authorized_request(ServiceAccount& account, std::string_view label, Method method,
                                                 const std::string& path, const records::JsonValue* body,
                                                 std::string_view client_version);

// The member `member` of a successful answer; an absent or unreadable one is the bad-answer error
// (logged with the answer's status).
SyncResult<std::vector<records::DraftSummary>> drafts_from_answer(std::string_view label,
                                                                   const TransportResponse& answer,
                                                                   std::string_view member);
SyncResult<records::DraftSummary> draft_summary_from_answer(std::string_view label, const TransportResponse& answer,
                                                            std::string_view member);
SyncResult<records::Draft> draft_from_answer(std::string_view label, const TransportResponse& answer,
                                             std::string_view member);

}  // namespace qw::sync
