#pragma once
// The sync commands' rows for the dispatcher, and the shared objects they take.

#include <filesystem>
#include <memory>
#include <vector>

#include "account/account.h"
#include "account/wiring.h"
#include "commands/file_rows.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"
#include "records/results.h"
#include "sync/service_request.h"

namespace qw::sync {

// A sync command's answer: its value as JSON, or its SyncError object.
template <class T>
shell::Outcome sync_reply(const SyncResult<T>& result) {
  if (!result) return shell::Outcome::error_json(records::sync_error_to_json(result.error()));
  if constexpr (std::is_same_v<T, qw::Ok>) {
    return shell::Outcome::null();
  } else {
    return shell::Outcome::answer(records::to_json(*result));
  }
}

std::vector<shell::CommandRow> sync_command_rows();

// The links store and the session registry; the account learns to leave a session.
qw::Expected<qw::Ok, std::string> register_sync_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder,
                          const std::shared_ptr<account::Account>& account);

}  // namespace qw::sync
