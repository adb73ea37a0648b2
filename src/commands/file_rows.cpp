#include "commands/file_rows.h"

#include "commands/clipboard_commands.h"
#include "commands/file_commands.h"
#include "commands/gtk_dialogs.h"
#include "commands/serial_queue.h"
#include "lib/command.h"
#include "lib/main_loop.h"
#include "records/results.h"
#include "records/stored.h"

namespace qw::commands {
namespace {

using files::FileAccess;
using files::LastScriptStore;
using files::RecoveryStore;
using shell::NoArgs;
using shell::Outcome;

// The one place a file command's result becomes the page's answer, and a failure the writer's
// sentence.
struct Answer {
  template <class T>
  Outcome operator()(const Result<T>& result) const {
    if (!result) return Outcome::sentence(error_sentence(result.error()));
    return (*this)(*result);
  }
  // A bare file error comes from one of the program's own files (the recovery copy).
  template <class T>
  Outcome operator()(const qw::Expected<T, files::FileError>& result) const {
    if (!result) return Outcome::sentence(error_sentence(StateFileFailure{result.error()}));
    return (*this)(*result);
  }
  Outcome operator()(const qw::Ok&) const { return Outcome::null(); }
  template <class T>
  Outcome operator()(const T& value) const {
    return Outcome::answer(records::to_json(value));
  }
};

// The unsaved copy's commands are taken on the main loop in the order they arrive; their file work
// (a 16 MiB copy is written as JSON and flushed) then runs in that order on a task, and each
// command answers once its own work is done.
template <class Work>
std::optional<Outcome> in_turn(shell::CommandCall& call, RecoveryQueue& queue, Work work) {
  queue.post(call.app.tasks(), [work = std::move(work), responder = call.responder] {
    const Outcome outcome = Answer{}(work());
    if (outcome.ok) {
      responder->resolve(outcome.json);
    } else {
      responder->reject(outcome.json);
    }
  });
  return std::nullopt;
}

std::optional<Outcome> queue_write_recovery(shell::CommandCall& call, const RecoveryStore& store,
                                            TextUploads& uploads, RecoveryQueue& queue, RecoveryArgs& args) {
  auto recovery = recovery_of(uploads, args);
  if (!recovery) return Answer{}(Result<qw::Ok>(qw::unexpected(std::move(recovery).error())));
  return in_turn(call, queue, [store, recovery = std::move(*recovery)] {
    return files::write_recovery(store, recovery);
  });
}

std::optional<Outcome> queue_read_recovery(shell::CommandCall& call, const RecoveryStore& store,
                                           RecoveryQueue& queue) {
  return in_turn(call, queue, [store] { return files::read_recovery(store); });
}

std::optional<Outcome> queue_clear_recovery(shell::CommandCall& call, const RecoveryStore& store,
                                            RecoveryQueue& queue) {
  return in_turn(call, queue, [store] { return files::clear_recovery(store); });
}

}  // namespace

// Commands that show a dialog or may wait on a slow disk run as tasks; the rest answer at once, but
// for the unsaved copy's, which are only taken on the main loop (see in_turn).
std::vector<shell::CommandRow> file_command_rows() {
  using shell::command;
  constexpr auto main = shell::RunOn::main;
  constexpr auto task = shell::RunOn::task;
  const Answer answer;
  return {
      command<NoArgs, Dialogs, FileAccess, DialogFolders>("open_file_dialog", task, open_file_dialog, answer),
      command<PathArgs, FileAccess>("open_recent_file", task, open_recent_file, answer),
      command<SaveFileArgs, FileAccess, TextUploads>("save_file", task, save_file_with, answer),
      command<SaveAsArgs, Dialogs, FileAccess, DialogFolders, TextUploads>("save_file_as", task, save_file_as_with,
                                                                           answer),
      command<NoArgs, FileAccess>("recent_files", main, recent_files, answer),
      command<PathArgs, FileAccess>("file_modified", main, file_modified, answer),
      command<RecoveryArgs, RecoveryStore, TextUploads, RecoveryQueue>("write_recovery", main, queue_write_recovery),
      // A long text's pieces (text_uploads.h); appending copies one piece, but runs off the main
      // loop like the saves it feeds.
      command<UploadBeginArgs, TextUploads>("text_upload_begin", task, text_upload_begin, answer),
      command<UploadPiece, TextUploads>("text_upload_append", task, text_upload_append, answer),
      command<NoArgs, RecoveryStore, RecoveryQueue>("read_recovery", main, queue_read_recovery),
      command<NoArgs, RecoveryStore, RecoveryQueue>("clear_recovery", main, queue_clear_recovery),
      command<NoArgs, FileAccess, LastScriptStore>("reopen_last_script", task, reopen_last_script, answer),
      command<LastScriptArgs, FileAccess, LastScriptStore, DialogFolders>("set_last_script", main, set_last_script,
                                                                          answer),
      command<ExportPayload, Dialogs, FileAccess, DialogFolders, TextUploads>("save_export", task,
                                                                           save_export_with, answer),
  };
}

qw::Expected<qw::Ok, std::string> register_file_states(shell::StateRegistry& states,
                                                       const std::filesystem::path& app_data_folder) {
  return shell::manage_each(states, std::shared_ptr<FileAccess>(FileAccess::load(app_data_folder / "recent-files.json")),
                            std::make_shared<RecoveryStore>(RecoveryStore{app_data_folder / "recovery.json"}),
                            std::make_shared<LastScriptStore>(LastScriptStore{app_data_folder / "last-script.json"}),
                            DialogFolders::of_this_user(), std::make_shared<TextUploads>(),
                            std::make_shared<RecoveryQueue>(), std::make_shared<PastedTexts>());
}

std::shared_ptr<Dialogs> gtk_dialogs_for(shell::AppHandle& app) {
  return std::make_shared<GtkDialogs>([](const std::function<void()>& work) { main_loop::call(work); },
                                      [&app] { return app.main_window(); });
}

}  // namespace qw::commands
