#pragma once
// The 34 rows of the command table. Each module wires its handlers into its rows:
//
//   auto* row = dispatcher.row("save_file");
//   row->handler = [](qw::shell::CommandCall& call) -> std::optional<qw::shell::Outcome> { ... };
//
// Rows whose module has not landed answer that the command is not available yet.

#include <vector>

#include "lib/dispatcher.h"

namespace qw::shell {

std::vector<CommandRow> command_rows();

// The interim answer of a row whose module has not landed yet.
Outcome not_available(std::string_view command);

}  // namespace qw::shell
