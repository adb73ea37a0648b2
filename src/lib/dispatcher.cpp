#include "lib/dispatcher.h"

#include <memory>

namespace qw::shell {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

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

CommandRow* Dispatcher::row(std::string_view name) { return const_cast<CommandRow*>(find(name)); }

void run_command(const CommandRow& row, const IpcRequest& request, const ResponderPtr& responder, AppHandle& app) {
  Arguments args;
  for (const auto& spec : row.args) {
    auto value = read_argument(request, spec);
    if (!value) {
      responder->reject(json_string(value.error()));
      return;
    }
    args.set(spec.key, std::move(*value));
  }
  for (const auto& state : row.states) {
    if (!app.states().has(state.type_name)) {
      responder->reject(json_string(missing_state_error(state.parameter, row.name)));
      return;
    }
  }
  CommandCall call{request, args, app, responder};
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

bool Dispatcher::invoke_handler(const IpcRequest& request, const ResponderPtr& responder, AppHandle& app) const {
  const CommandRow* found = find(request.name);
  if (!found) return false;
  if (found->run == RunOn::main) {
    run_command(*found, request, responder, app);
  } else {
    app.tasks().spawn([found, request, responder, &app] { run_command(*found, request, responder, app); });
  }
  return true;
}

}  // namespace qw::shell
