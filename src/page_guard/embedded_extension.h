#pragma once
// The extension's built library, linked into the program so the one executable is the whole
// install (an update replaces the extension with it).

#include <span>

namespace qw::page_guard {

std::span<const unsigned char> embedded_extension();

}  // namespace qw::page_guard
