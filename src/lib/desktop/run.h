#pragma once

namespace qw::shell {

// Starts the program and runs it until it ends; never returns. Exit status 0 after quit or the
// window's close, 101 when start-up fails. `argv` is kept only to start the program again on restart.
[[noreturn]] void run(int argc, char** argv);

}  // namespace qw::shell
