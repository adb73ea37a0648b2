/*
 * Builds and runs the table of named commands. The constructor refuses a table with a badly sized
 * or repeated name and groups row indexes by name length, so `find` compares only names of the
 * asked length. `invoke_handler` runs a found row at once or hands it to a task. `run_command`
 * reads the arguments, checks the needed states and calls the handler, then resolves or rejects
 * through the responder unless the handler returned nothing.
 */
#include "lib/dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string missing_state_error(std::string_view parameter, std::string_view command) {
  return "state not managed for field `" + std::string(parameter) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

std::optional<std::string> row_refusal(const std::vector<CommandRow>& rows) {
  std::set<std::string_view> names;
  for (const CommandRow& row : rows) {
    if (!fits_command_table(row.name)) {
      return "the command table cannot hold `" + std::string(row.name) + "`: a name must be " +
             std::to_string(kMinCommandName) + " to " + std::to_string(kMaxCommandName) + " bytes long";
    }
    // The set holds views into the rows' own names, and a false `second` means an earlier row
    // already used this name.
    if (!names.insert(row.name).second) {
      return "the command table holds `" + std::string(row.name) + "` twice";
    }
  }
  return std::nullopt;
}

Dispatcher::Dispatcher(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
  if (const auto refusal = row_refusal(rows_)) {
    log::error(kLibTarget, *refusal);
    std::fprintf(stderr, "%s\n", refusal->c_str());  // the log may not be open yet
    std::abort();
  }
  // Each name is 4 to 22 bytes once the refusal check has passed, so it indexes the 23-slot array;
  // for example "open" is listed under slot 4.
  for (std::size_t i = 0; i < rows_.size(); ++i) by_length_[rows_[i].name.size()].push_back(i);
}

const CommandRow* Dispatcher::find(std::string_view name) const {
  // This check keeps `by_length_` in range: a 30-byte name returns null without indexing.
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
  // The first missing state rejects the call with that state's field name, before the handler can
  // run.
  for (const auto& state : row.states) {
    if (!app.states().has(state.type)) {
      responder->reject_text(missing_state_error(state.field, row.name));
      return;
    }
  }
  CommandCall call{request, *args, app, responder};
  std::optional<Outcome> outcome;
  // A throwing handler still gets an answer: its exception becomes a failure sentence naming the
  // command.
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
    // `found` points into `rows_` and `app` is captured by reference, so both must outlive the
    // task; the request is moved in, not copied.
    app.tasks().spawn(
        [found, request = std::move(request), responder, &app] { run_command(*found, request, responder, app); });
  }
  return true;
}

}  // namespace qw::shell
