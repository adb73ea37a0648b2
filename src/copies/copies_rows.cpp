#include "copies/copies_rows.h"

#include "copies/copies.h"
#include "lib/command.h"
#include "sync/sync_rows.h"

namespace qw::copies {
namespace {

using commands::DialogFolders;
using commands::Dialogs;
using files::FileAccess;
using shell::CommandCall;
using shell::field;
using shell::Outcome;
using sync::LinkStore;

constexpr shell::RunOn task = shell::RunOn::task;

struct SaveDraftAsArgs {
  std::string suggested_name;
  std::string contents;
  static auto fields() {
    return std::tuple{field("suggestedName", &SaveDraftAsArgs::suggested_name),
                      field("contents", &SaveDraftAsArgs::contents)};
  }
};
struct SaveCopyArgs {
  std::string path;
  std::string suggested_name;
  std::string contents;
  static auto fields() {
    return std::tuple{field("path", &SaveCopyArgs::path), field("suggestedName", &SaveCopyArgs::suggested_name),
                      field("contents", &SaveCopyArgs::contents)};
  }
};

Outcome save_draft_as_handler(CommandCall&, const SaveDraftAsArgs& args, Dialogs& dialogs, FileAccess& access,
                              LinkStore& links, DialogFolders& folders) {
  return sync::sync_reply(save_draft_as(dialogs, access, links, folders, args.suggested_name, args.contents));
}

Outcome save_copy_handler(CommandCall&, const SaveCopyArgs& args, FileAccess& access, CopiesFolder& fallback) {
  return sync::sync_reply(save_copy(access, args.path, args.suggested_name, args.contents, fallback));
}

Outcome save_copy_as_handler(CommandCall&, const SaveCopyArgs& args, Dialogs& dialogs, FileAccess& access,
                             DialogFolders& folders) {
  return sync::sync_reply(save_copy_as(dialogs, access, folders, args.path, args.suggested_name, args.contents));
}

}  // namespace

std::vector<shell::CommandRow> copies_command_rows() {
  using shell::command;
  return {
      command<SaveDraftAsArgs, Dialogs, FileAccess, LinkStore, DialogFolders>("sync_save_draft_as", task, save_draft_as_handler),
      command<SaveCopyArgs, FileAccess, CopiesFolder>("sync_save_copy", task, save_copy_handler),
      command<SaveCopyArgs, Dialogs, FileAccess, DialogFolders>("sync_save_copy_as", task, save_copy_as_handler),
  };
}

void register_copies_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder) {
  states.manage(std::make_shared<CopiesFolder>(CopiesFolder{(app_data_folder / "sync-copies").string()}));
}

}  // namespace qw::copies
