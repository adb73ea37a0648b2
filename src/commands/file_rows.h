#pragma once
// The file commands' rows for the dispatcher, and the shared objects they take.

#include <filesystem>
#include <memory>
#include <vector>

#include "commands/dialogs.h"
#include "files/file_access.h"
#include "files/last_script.h"
#include "files/recovery_store.h"
#include "lib/app_handle.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::shell {
// The file layer's types, by the handler parameters they fill.
template <>
inline constexpr std::string_view state_field<files::FileAccess> = "access";
template <>
inline constexpr std::string_view state_field<files::RecoveryStore> = "store";
template <>
inline constexpr std::string_view state_field<files::LastScriptStore> = "store";
}  // namespace qw::shell

namespace qw::commands {

std::vector<shell::CommandRow> file_command_rows();

// The access state (reading recent-files.json), the recovery store, the last-script store and the
// folders the file choosers start in.
qw::Expected<qw::Ok, std::string> register_file_states(shell::StateRegistry& states,
                                                       const std::filesystem::path& app_data_folder);

// GTK dialogs over the main window, brought up on the main loop; registered as the Dialogs state.
std::shared_ptr<Dialogs> gtk_dialogs_for(shell::AppHandle& app);

}  // namespace qw::commands
