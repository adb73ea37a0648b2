// Every command the page may call. Each module declares its commands once, in one table of rows
// (lib/command.h shows how a row is written): name, main thread or task, argument record, the
// shared objects the handler takes (looked up by type) and the handler. A module's shared objects
// are registered by its own function, called from register_shared_states (lib/desktop/setup.cpp).
//
// A new module adds its table to the list below (replacing its pending rows), its registration to
// the setup hook, and one name to QW_MODULES in the root CMakeLists.txt.

#include "lib/desktop/command_table.h"

#include "commands/file_rows.h"
#include "account/wiring.h"
#include "copies/copies.h"
#include "lib/command.h"
#include "lib/sessions.h"
#include "sync/link_store.h"
#include "lib/shell_commands.h"
#include "records/arguments.h"
#include "records/stored.h"

namespace qw::shell {
namespace {

constexpr RunOn task = RunOn::task;

using account::Account;
using copies::CopiesFolder;
using sync::LinkStore;
using sync::SessionRegistry;

// Rows whose module is not part of the program yet: their arguments and states are checked as
// the module will check them, then they answer "The command … is not available yet."
struct DraftIdArgs {
  std::string id;
  static auto fields() { return std::tuple{field("id", &DraftIdArgs::id)}; }
};
struct CreateDraftArgs {
  records::NewDraft draft;
  static auto fields() { return std::tuple{field("draft", &CreateDraftArgs::draft, records::new_draft_from_json)}; }
};
struct PushArgs {
  records::PushRequest request;
  static auto fields() { return std::tuple{field("request", &PushArgs::request, records::push_request_from_json)}; }
};
struct LinkPathArgs {
  std::string path;
  static auto fields() { return std::tuple{field("path", &LinkPathArgs::path)}; }
};
struct LinkSetArgs {
  std::string path;
  records::FileLink link;
  static auto fields() {
    return std::tuple{field("path", &LinkSetArgs::path), field("link", &LinkSetArgs::link, records::file_link_from_json)};
  }
};
struct LinkedPathsArgs {
  std::vector<std::string> paths;
  static auto fields() { return std::tuple{field("paths", &LinkedPathsArgs::paths)}; }
};
struct PairedFilesArgs {
  std::vector<std::string> draft_ids;
  static auto fields() { return std::tuple{field("draftIds", &PairedFilesArgs::draft_ids)}; }
};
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
struct CheckInArgs {
  std::string id;
  bool wants_edit = false;
  bool take_over = false;
  static auto fields() {
    return std::tuple{field("id", &CheckInArgs::id), field("wantsEdit", &CheckInArgs::wants_edit),
                      field("takeOver", &CheckInArgs::take_over)};
  }
};

std::vector<CommandRow> pending_sync_rows() {
  using files::FileAccess;
  return {
      pending<NoArgs, Account>("sync_list_drafts", task),
      pending<DraftIdArgs, Account>("sync_get_draft", task),
      pending<CreateDraftArgs, Account>("sync_create_draft", task),
      pending<PushArgs, Account>("sync_push", task),
      pending<LinkPathArgs, LinkStore>("sync_link_get", task),
      pending<LinkSetArgs, FileAccess, LinkStore>("sync_link_set", task),
      pending<LinkPathArgs, LinkStore>("sync_link_remove", task),
      pending<LinkedPathsArgs, LinkStore>("sync_linked_paths", task),
      pending<PairedFilesArgs, FileAccess, LinkStore>("sync_paired_files", task),
      pending<SaveDraftAsArgs, FileAccess, LinkStore>("sync_save_draft_as", task),
      pending<SaveCopyArgs, FileAccess, CopiesFolder>("sync_save_copy", task),
      pending<SaveCopyArgs, FileAccess>("sync_save_copy_as", task),
      pending<CheckInArgs, Account, SessionRegistry>("sync_session_check_in", task),
      pending<DraftIdArgs, Account, SessionRegistry>("sync_session_leave", task),
  };
}

}  // namespace

std::vector<CommandRow> command_rows() {
  std::vector<CommandRow> rows;
  for (auto module : {shell_command_rows, commands::file_command_rows, account::account_command_rows, pending_sync_rows}) {
    for (auto& row : module()) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qw::shell
