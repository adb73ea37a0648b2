#pragma once
// The draft commands: list, fetch, create and push, all through authorized_request.

#include <string>
#include <string_view>
#include <vector>

#include "records/arguments.h"
#include "records/results.h"
#include "sync/service_request.h"

namespace qw::sync {

inline constexpr std::size_t kMaxScriptUnits = 900'000;  // UTF-16 code units the service takes
inline constexpr std::size_t kMaxTitleUnits = 200;

bool script_too_large(std::string_view text);
std::string new_draft_title(std::string_view title);

SyncResult<std::vector<records::DraftSummary>> list_drafts(ServiceAccount& account);
SyncResult<records::Draft> get_draft(ServiceAccount& account, const std::string& id);
SyncResult<records::Draft> create_draft(ServiceAccount& account, const records::NewDraft& draft);
SyncResult<records::PushResult> push_draft(ServiceAccount& account, const records::PushRequest& request);

}  // namespace qw::sync
