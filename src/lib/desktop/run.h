#pragma once

#include <filesystem>

namespace qw::shell {

// Starts the program and runs it until it ends; never returns. Exit status 0 after quit or the
// window's close, 101 when start-up fails. `argv` is kept only to start the program again on restart.
[[noreturn]] void run(int argc, char** argv);

// Replaces this process with `executable` run with `argv`. Should that fail, logs why and ends the
// program with status 1.
[[noreturn]] void start_again(const std::filesystem::path& executable, char** argv);

}  // namespace qw::shell
