#pragma once
// The shell's own two commands: quit ends the program, show_log shows the log file.

#include <optional>

#include "lib/dispatcher.h"

namespace qw::shell {

std::optional<Outcome> quit_command(CommandCall& call);
std::optional<Outcome> show_log_command(CommandCall& call);

}  // namespace qw::shell
