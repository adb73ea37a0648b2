#include "lib/dispatcher.h"

#include <memory>

namespace qw::shell {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string missing_state_error(std::string_view parameter, std::string_view command) {
  return "state not managed for field `" + std::string(parameter) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

Dispatcher::Dispatcher(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::size_t len = rows_[i].name.size();
    if (len >= kMinName && len <= kMaxName) by_length_[len].push_back(i);
  }
}

const CommandRow* Dispatcher::find(std::string_view name) const {
  if (name.size() < kMinName || name.size() > kMaxName) return nullptr;
  for (std::size_t i : by_length_[name.size()]) {
    if (rows_[i].name == name) return &rows_[i];
  }
  return nullptr;
}

void run_command(const CommandRow& row, const IpcRequest& request, const ResponderPtr& responder, AppHandle& app) {
  auto args = row.read_args(request);
  if (!args) {
    responder->reject_text(args.error());
    return;
  }
  for (const auto& state : row.states) {
    if (!app.states().has(state.type)) {
      responder->reject_text(missing_state_error(state.field, row.name));
      return;
    }
  }
  CommandCall call{request, *args, app, responder};
  std::optional<Outcome> outcome;
  try {
    outcome = row.handler(call);
  } catch (const std::exception& e) {
    outcome = Outcome::sentence("Command " + std::string(row.name) + " failed: " + e.what());
  } catch (...) {
    outcome = Outcome::sentence("Command " + std::string(row.name) + " failed.");
  }
  if (!outcome) return;  // the handler answers later through the responder
  if (outcome->ok) {
    responder->resolve(std::move(outcome->json));
  } else {
    responder->reject(std::move(outcome->json));
  }
}

bool Dispatcher::invoke_handler(IpcRequest request, const ResponderPtr& responder, AppHandle& app) const {
  const CommandRow* found = find(request.name);
  if (!found) return false;
  if (found->run == RunOn::main) {
    run_command(*found, request, responder, app);
  } else {
    app.tasks().spawn(
        [found, request = std::move(request), responder, &app] { run_command(*found, request, responder, app); });
  }
  return true;
}

}  // namespace qw::shell
