#pragma once
// The shell's own two commands: quit ends the program, show_log shows the log file.

#include <optional>
#include <vector>

#include "lib/command.h"

namespace qw::shell {

std::optional<Outcome> quit_command(CommandCall& call, const NoArgs&);
// When the log cannot be shown, the writer is told where its folder is (and the page too).
std::optional<Outcome> show_log_command(CommandCall& call, const NoArgs&);

std::vector<CommandRow> shell_command_rows();

}  // namespace qw::shell
