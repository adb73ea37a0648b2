/*
 * Builds the command rows for saving drafts and copies, and registers the copies folder those
 * commands take as state. Each row names its argument record and then the states its handler
 * takes, in the order of the handler's parameters after the dialogs or access it needs, and every
 * result goes back through sync_reply. register_copies_states only records the folder's path under
 * the app data folder; nothing is created on disk here.
 */
#include "copies/copies_rows.h"

#include "copies/copies.h"
#include "lib/command.h"
#include "sync/sync_rows.h"

namespace qw::copies {

std::vector<shell::CommandRow> copies_command_rows() {
  using commands::DialogFolders;
  using commands::Dialogs;
  using files::FileAccess;
  using shell::command;
  using sync::LinkStore;
  // All three rows share this run mode.
  constexpr auto task = shell::RunOn::task;
  // A generic lambda, so one answer serves all three handlers even though each returns a different
  // SyncResult type.
  const auto answer = [](const auto& result) { return sync::sync_reply(result); };
  return {
      command<SaveDraftAsArgs, Dialogs, FileAccess, LinkStore, DialogFolders>("sync_save_draft_as", task,
                                                                              save_draft_as, answer),
      command<SaveCopyArgs, FileAccess, CopiesFolder>("sync_save_copy", task, save_copy, answer),
      command<SaveCopyArgs, Dialogs, FileAccess, DialogFolders>("sync_save_copy_as", task, save_copy_as, answer),
  };
}

qw::Expected<qw::Ok, std::string> register_copies_states(shell::StateRegistry& states,
                                                         const std::filesystem::path& app_data_folder) {
  // The shared CopiesFolder carries only the path of "sync-copies" beside the app's other data;
  // making the folder is left to the first copy that falls back to it.
  return shell::manage_each(states,
                            std::make_shared<CopiesFolder>(CopiesFolder{(app_data_folder / "sync-copies").string()}));
}

}  // namespace qw::copies
