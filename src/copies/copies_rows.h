#pragma once
// The rows of the commands that save drafts and copies as files, and the copies folder they take.

#include <filesystem>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::copies {

std::vector<shell::CommandRow> copies_command_rows();

qw::Expected<qw::Ok, std::string> register_copies_states(shell::StateRegistry& states,
                                                         const std::filesystem::path& app_data_folder);

}  // namespace qw::copies
