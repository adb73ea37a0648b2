/*
 * Connects the file commands to the dispatcher. Each command's row gets a handler that fetches its
 * states from the app's registry by key, or answers with a missing-state sentence. The handler
 * then unpacks the call's arguments into a file function and turns its Result into an Outcome.
 * register_file_states must store the three states under the keys these handlers read, and dialogs
 * are made on each call through the given factory.
 */
#include "commands/wiring.h"

#include "commands/file_commands.h"
#include "commands/gtk_dialogs.h"
#include "files/recovery_store.h"
#include "lib/main_loop.h"
#include "lib/shared_states.h"
#include "records/results.h"
#include "records/stored.h"

namespace qw::commands {
namespace {

using shell::CommandCall;
using shell::Outcome;

// A failed result becomes its error sentence; a qw::Ok success becomes a null answer, and any
// other value is answered as its JSON.
template <class T>
Outcome reply(const Result<T>& result) {
  if (!result) return Outcome::sentence(result.error());
  if constexpr (std::is_same_v<T, qw::Ok>) {
    return Outcome::null();
  } else {
    return Outcome::answer(records::to_json(*result));
  }
}

// The dispatcher has checked that each state of the row is registered; a registration of another
// type would be a wiring fault, answered like a missing state.
template <class State>
std::shared_ptr<State> state(CommandCall& call, std::string_view key) {
  // Fetched afresh on every call, so a handler holds a state only for the length of that call.
  return call.app.states().get<State>(key);
}

Outcome missing(std::string_view parameter, std::string_view command) {
  return Outcome::sentence(shell::missing_state_error(parameter, command));
}

// Copies the header's value out, so the returned text does not depend on the request staying
// alive.
std::optional<std::string> header(const shell::IpcRequest& request, std::string_view name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

using Handler = std::function<Outcome(CommandCall&)>;

// A command the dispatcher has no row for is left unwired without any error. The stored handler is
// wrapped to return an optional that always holds the handler's Outcome.
void wire(shell::Dispatcher& dispatcher, std::string_view command, Handler handler) {
  shell::CommandRow* row = dispatcher.row(command);
  if (row == nullptr) return;
  row->handler = [handler = std::move(handler)](CommandCall& call) -> std::optional<Outcome> { return handler(call); };
}

}  // namespace

// Dialog work is run through main_loop::call, and the window getter captures app by reference, so
// app must outlive the dialogs made here.
std::shared_ptr<Dialogs> gtk_dialogs_for(shell::AppHandle& app) {
  return std::make_shared<GtkDialogs>([](const std::function<void()>& work) { main_loop::call(work); },
                                      [&app] { return app.main_window(); });
}

void register_file_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder) {
  // All three files sit in app_data_folder, and each state goes under the key that the matching
  // handlers in wire_file_commands read.
  states.manage(shell::kFileAccessState,
                std::shared_ptr<files::FileAccess>(files::FileAccess::load(app_data_folder / "recent-files.json")));
  states.manage(shell::kRecoveryStoreState,
                std::make_shared<files::RecoveryStore>(files::RecoveryStore{app_data_folder / "recovery.json"}));
  states.manage(shell::kLastScriptStoreState,
                std::make_shared<files::LastScriptStore>(files::LastScriptStore{app_data_folder / "last-script.json"}));
}

void wire_file_commands(shell::Dispatcher& dispatcher, DialogsFactory dialogs) {
  using files::FileAccess;
  using files::LastScriptStore;
  using files::RecoveryStore;
  // A capture-free lambda, copied into every handler that needs the access state and run once per
  // call.
  const auto access_of = [](CommandCall& call) { return state<FileAccess>(call, shell::kFileAccessState); };

  // The dialogs factory is called on each run with the call's app, so every run gets dialogs for
  // the current main window.
  wire(dispatcher, "open_file_dialog", [dialogs, access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "open_file_dialog");
    return reply(open_file_dialog(*dialogs(call.app), *access));
  });
  wire(dispatcher, "open_recent_file", [access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "open_recent_file");
    return reply(open_recent_file(*access, call.args.string("path")));
  });
  wire(dispatcher, "save_file", [access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "save_file");
    // The keys are the page's camelCase names; expectedModifiedMs may be absent, and
    // overwriteChanged is read as a boolean.
    const SaveFileArgs args{call.args.string("path"), call.args.string("contents"),
                            call.args.optional_u64("expectedModifiedMs"), call.args.boolean("overwriteChanged")};
    return reply(save_file(*access, args));
  });
  wire(dispatcher, "save_file_as", [dialogs, access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "save_file_as");
    return reply(save_file_as(*dialogs(call.app), *access, call.args.string("contents"),
                              call.args.string("suggestedName")));
  });
  wire(dispatcher, "recent_files", [access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "recent_files");
    // recent_files gives a plain value, not a Result, so it is answered directly as JSON with no
    // error path.
    return Outcome::answer(records::to_json(recent_files(*access)));
  });
  wire(dispatcher, "file_modified", [access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "file_modified");
    return reply(file_modified(*access, call.args.string("path")));
  });

  const auto recovery_of = [](CommandCall& call) { return state<RecoveryStore>(call, shell::kRecoveryStoreState); };
  wire(dispatcher, "write_recovery", [recovery_of](CommandCall& call) {
    auto store = recovery_of(call);
    if (!store) return missing("store", "write_recovery");
    // Fields in order: the contents, the optional path and name, the optional base modified time,
    // and the savedAtMs that must be present.
    const records::Recovery recovery{call.args.string("contents"), call.args.optional_string("path"),
                                     call.args.optional_string("name"), call.args.optional_u64("baseModifiedMs"),
                                     call.args.u64("savedAtMs")};
    return reply(files::write_recovery(*store, recovery));
  });
  wire(dispatcher, "read_recovery", [recovery_of](CommandCall& call) {
    auto store = recovery_of(call);
    if (!store) return missing("store", "read_recovery");
    // read_recovery's value is answered as JSON directly, without the error branch that reply
    // would add.
    return Outcome::answer(records::to_json(files::read_recovery(*store)));
  });
  wire(dispatcher, "clear_recovery", [recovery_of](CommandCall& call) {
    auto store = recovery_of(call);
    if (!store) return missing("store", "clear_recovery");
    return reply(files::clear_recovery(*store));
  });

  const auto last_script_of = [](CommandCall& call) {
    return state<LastScriptStore>(call, shell::kLastScriptStoreState);
  };
  // Both states are needed, and access is checked first, so when both are absent the sentence
  // names access.
  wire(dispatcher, "reopen_last_script", [access_of, last_script_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "reopen_last_script");
    auto store = last_script_of(call);
    if (!store) return missing("store", "reopen_last_script");
    return Outcome::answer(records::to_json(reopen_last_script(*access, *store)));
  });
  wire(dispatcher, "set_last_script", [access_of, last_script_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "set_last_script");
    auto store = last_script_of(call);
    if (!store) return missing("store", "set_last_script");
    return reply(files::set_last_script(*access, *store, call.args.optional_string("path")));
  });

  // save_export reads its bytes from the raw body rather than the arguments, and the kind and name
  // from two headers. A request without a raw body gives raw false and empty bytes, for
  // save_export to judge.
  wire(dispatcher, "save_export", [dialogs, access_of](CommandCall& call) {
    auto access = access_of(call);
    if (!access) return missing("access", "save_export");
    const shell::RawBody* raw = call.request.raw();
    // The view points into the request's body, so it stays valid only while the call's request
    // lives, which covers the save_export call.
    const ExportPayload payload{raw != nullptr, raw != nullptr ? std::string_view(raw->bytes) : std::string_view(),
                                header(call.request, "x-export-kind"), header(call.request, "x-export-name")};
    return reply(save_export(*dialogs(call.app), *access, payload));
  });
}

}  // namespace qw::commands
