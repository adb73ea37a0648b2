#pragma once
// Every command the page may call: each module's rows, gathered in one dispatcher.

#include <vector>

#include "lib/dispatcher.h"

namespace qw::shell {

std::vector<CommandRow> command_rows();

}  // namespace qw::shell
