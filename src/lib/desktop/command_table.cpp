// Every command the page may call. Each module declares its commands once, in one table of rows
// (lib/command.h shows how a row is written): name, main thread or task, argument record, the
// shared objects the handler takes (looked up by type) and the handler. A module's shared objects
// are registered by its own function, called from register_shared_states (lib/desktop/setup.cpp).
//
// A new module adds its table to the list below (replacing its pending rows), its registration to
// the setup hook, and one name to QW_MODULES in the root CMakeLists.txt.

#include "lib/desktop/command_table.h"

#include "account/wiring.h"
#include "commands/clipboard_commands.h"
#include "commands/file_rows.h"
#include "copies/copies_rows.h"
#include "lib/shell_commands.h"
#include "sync/sync_rows.h"

namespace qw::shell {

std::vector<CommandRow> command_rows() {
  std::vector<CommandRow> rows;
  for (auto module : {shell_command_rows, commands::file_command_rows, commands::clipboard_command_rows,
                      account::account_command_rows, sync::sync_command_rows, copies::copies_command_rows}) {
    for (auto& row : module()) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qw::shell
