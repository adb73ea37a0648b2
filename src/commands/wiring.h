#pragma once
// Puts the file commands into the dispatcher's rows and their states into the registry.

#include <filesystem>
#include <functional>
#include <memory>

#include "commands/dialogs.h"
#include "lib/app_handle.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::commands {

// The dialogs a command shows, for the application it runs in.
using DialogsFactory = std::function<std::shared_ptr<Dialogs>(shell::AppHandle&)>;

// GTK dialogs over the main window, brought up on the main loop.
std::shared_ptr<Dialogs> gtk_dialogs_for(shell::AppHandle& app);

void wire_file_commands(shell::Dispatcher& dispatcher, DialogsFactory dialogs = gtk_dialogs_for);

// The access state (reading recent-files.json), the recovery store and the last-script store,
// under the registry keys the dispatcher's rows name.
void register_file_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder);

}  // namespace qw::commands
