#pragma once
// Editing sessions on drafts: checking in, leaving one, and leaving a list of them at exit.

#include <optional>
#include <string>
#include <vector>

#include "lib/arguments.h"
#include "lib/sessions.h"
#include "sync/drafts.h"
#include "records/service.h"
#include "sync/service_request.h"

namespace qw::sync {

// The draft's session state, remembering the draft in the registry; nothing when the service
// offers no sessions.
struct CheckInArgs {
  std::string id;
  bool wants_edit = false;
  bool take_over = false;
  static auto fields() {
    return std::tuple{shell::field("id", &CheckInArgs::id), shell::field("wantsEdit", &CheckInArgs::wants_edit),
                      shell::field("takeOver", &CheckInArgs::take_over)};
  }
};
SyncResult<std::optional<records::SessionState>> session_check_in(ServiceAccount& account, SessionRegistry& registry,
                                                                  const CheckInArgs& args);
// Forgets the draft first, whatever the service answers.
SyncResult<qw::Ok> session_leave(ServiceAccount& account, SessionRegistry& registry, const DraftIdArgs& args);

// Leaves one session; every failure is logged and dropped.
void leave_session(ServiceAccount& account, const std::string& id, const std::string& version);
// One after another, in the order given.
void leave_sessions(ServiceAccount& account, const std::vector<std::string>& ids, const std::string& version);

}  // namespace qw::sync
