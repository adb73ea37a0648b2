#pragma once
// Pages of the program's own file that tasks read once: let go of once read, so they are not kept
// in the process for its whole life. Read again, they come back from the file.

#include <cstdint>
#include <span>

namespace qw::shell {

// Unmaps the whole pages of `mapping`. It must be read-only bytes mapped from a file (the
// program's own data): for any other memory, letting go of its pages would lose what they hold.
// Safe while other threads read it: what they read next is read again from the file.
void let_go_of_pages(std::span<const std::uint8_t> mapping);

}  // namespace qw::shell
