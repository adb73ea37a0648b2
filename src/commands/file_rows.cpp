#include "commands/file_rows.h"

#include "commands/file_commands.h"
#include "commands/gtk_dialogs.h"
#include "lib/command.h"
#include "lib/main_loop.h"
#include "records/results.h"
#include "records/stored.h"

namespace qw::commands {
namespace {

using files::FileAccess;
using files::LastScriptStore;
using files::RecoveryStore;
using shell::CommandCall;
using shell::field;
using shell::NoArgs;
using shell::Outcome;

// The one place a file command's failure becomes the writer's sentence.
template <class T>
Outcome reply(const Result<T>& result) {
  if (!result) return Outcome::sentence(error_sentence(result.error()));
  if constexpr (std::is_same_v<T, qw::Ok>) {
    return Outcome::null();
  } else {
    return Outcome::answer(records::to_json(*result));
  }
}

// The recovery copy is the program's own file.
Result<qw::Ok> own_file_result(qw::Expected<qw::Ok, files::FileError> done) {
  if (!done) return qw::unexpected(StateFileFailure{std::move(done).error()});
  return qw::Ok{};
}

struct PathArgs {
  std::string path;
  static auto fields() { return std::tuple{field("path", &PathArgs::path)}; }
};

struct SaveAsArgs {
  std::string contents;
  std::string suggested_name;
  static auto fields() {
    return std::tuple{field("contents", &SaveAsArgs::contents), field("suggestedName", &SaveAsArgs::suggested_name)};
  }
};

struct RecoveryArgs {
  std::string contents;
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::uint64_t> base_modified_ms;
  std::uint64_t saved_at_ms = 0;
  static auto fields() {
    return std::tuple{field("contents", &RecoveryArgs::contents), field("path", &RecoveryArgs::path),
                      field("name", &RecoveryArgs::name), field("baseModifiedMs", &RecoveryArgs::base_modified_ms),
                      field("savedAtMs", &RecoveryArgs::saved_at_ms)};
  }
};

struct LastScriptArgs {
  std::optional<std::string> path;
  static auto fields() { return std::tuple{field("path", &LastScriptArgs::path)}; }
};

std::optional<std::string> header(const shell::IpcRequest& request, std::string_view name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

Outcome open_file_dialog_handler(CommandCall&, const NoArgs&, Dialogs& dialogs, FileAccess& access,
                                 DialogFolders& folders) {
  return reply(open_file_dialog(dialogs, access, folders));
}

Outcome open_recent_file_handler(CommandCall&, const PathArgs& args, FileAccess& access) {
  return reply(open_recent_file(access, args.path));
}

Outcome save_file_handler(CommandCall&, const SaveFileArgs& args, FileAccess& access) {
  return reply(save_file(access, args));
}

Outcome save_file_as_handler(CommandCall&, const SaveAsArgs& args, Dialogs& dialogs, FileAccess& access,
                             DialogFolders& folders) {
  return reply(save_file_as(dialogs, access, folders, args.contents, args.suggested_name));
}

Outcome recent_files_handler(CommandCall&, const NoArgs&, FileAccess& access) {
  return Outcome::answer(records::to_json(recent_files(access)));
}

Outcome file_modified_handler(CommandCall&, const PathArgs& args, FileAccess& access) {
  return reply(file_modified(access, args.path));
}

Outcome write_recovery_handler(CommandCall&, RecoveryArgs& args, RecoveryStore& store) {
  const records::Recovery recovery{std::move(args.contents), std::move(args.path), std::move(args.name),
                                   args.base_modified_ms, args.saved_at_ms};
  return reply(own_file_result(files::write_recovery(store, recovery)));
}

Outcome read_recovery_handler(CommandCall&, const NoArgs&, RecoveryStore& store) {
  return Outcome::answer(records::to_json(files::read_recovery(store)));
}

Outcome clear_recovery_handler(CommandCall&, const NoArgs&, RecoveryStore& store) {
  return reply(own_file_result(files::clear_recovery(store)));
}

Outcome reopen_last_script_handler(CommandCall&, const NoArgs&, FileAccess& access, LastScriptStore& store) {
  return Outcome::answer(records::to_json(reopen_last_script(access, store)));
}

Outcome set_last_script_handler(CommandCall&, const LastScriptArgs& args, FileAccess& access,
                                LastScriptStore& store, DialogFolders& folders) {
  return reply(set_last_script(access, store, folders, args.path));
}

Outcome save_export_handler(CommandCall& call, const NoArgs&, Dialogs& dialogs, FileAccess& access,
                            DialogFolders& folders) {
  const shell::RawBody* raw = call.request.raw();
  const ExportPayload payload{raw != nullptr, raw != nullptr ? std::string_view(raw->bytes) : std::string_view(),
                              header(call.request, "x-export-kind"), header(call.request, "x-export-name")};
  return reply(save_export(dialogs, access, folders, payload));
}

}  // namespace

// Commands that show a dialog or may wait on a slow disk run as tasks; the rest answer at once.
std::vector<shell::CommandRow> file_command_rows() {
  using shell::command;
  constexpr auto main = shell::RunOn::main;
  constexpr auto task = shell::RunOn::task;
  return {
      command<NoArgs, Dialogs, FileAccess, DialogFolders>("open_file_dialog", task, open_file_dialog_handler),
      command<PathArgs, FileAccess>("open_recent_file", task, open_recent_file_handler),
      command<SaveFileArgs, FileAccess>("save_file", task, save_file_handler),
      command<SaveAsArgs, Dialogs, FileAccess, DialogFolders>("save_file_as", task, save_file_as_handler),
      command<NoArgs, FileAccess>("recent_files", main, recent_files_handler),
      command<PathArgs, FileAccess>("file_modified", main, file_modified_handler),
      command<RecoveryArgs, RecoveryStore>("write_recovery", main, write_recovery_handler),
      command<NoArgs, RecoveryStore>("read_recovery", main, read_recovery_handler),
      command<NoArgs, RecoveryStore>("clear_recovery", main, clear_recovery_handler),
      command<NoArgs, FileAccess, LastScriptStore>("reopen_last_script", task, reopen_last_script_handler),
      command<LastScriptArgs, FileAccess, LastScriptStore, DialogFolders>("set_last_script", main, set_last_script_handler),
      command<NoArgs, Dialogs, FileAccess, DialogFolders>("save_export", task, save_export_handler),
  };
}

void register_file_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder) {
  states.manage(std::shared_ptr<FileAccess>(FileAccess::load(app_data_folder / "recent-files.json")));
  states.manage(std::make_shared<RecoveryStore>(RecoveryStore{app_data_folder / "recovery.json"}));
  states.manage(std::make_shared<LastScriptStore>(LastScriptStore{app_data_folder / "last-script.json"}));
  states.manage(DialogFolders::of_this_user());
}

std::shared_ptr<Dialogs> gtk_dialogs_for(shell::AppHandle& app) {
  return std::make_shared<GtkDialogs>([](const std::function<void()>& work) { main_loop::call(work); },
                                      [&app] { return app.main_window(); });
}

}  // namespace qw::commands
