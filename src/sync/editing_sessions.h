#pragma once
// Editing sessions on drafts: checking in, leaving one, and leaving a list of them at exit.

#include <optional>
#include <string>
#include <vector>

#include "lib/sessions.h"
#include "records/service.h"
#include "sync/service_request.h"

namespace qw::sync {

// The draft's session state, remembering the draft in the registry; nothing when the service
// offers no sessions.
SyncResult<std::optional<records::SessionState>> session_check_in(ServiceAccount& account, SessionRegistry& registry,
                                                                  const std::string& id, bool wants_edit,
                                                                  bool take_over);
// Forgets the draft first, whatever the service answers.
SyncResult<qw::Ok> session_leave(ServiceAccount& account, SessionRegistry& registry, const std::string& id);

// Leaves one session; every failure is logged and dropped.
void leave_session(ServiceAccount& account, const std::string& id, const std::string& version);
// One after another, in the order given.
void leave_sessions(ServiceAccount& account, const std::vector<std::string>& ids, const std::string& version);

}  // namespace qw::sync
