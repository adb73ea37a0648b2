#pragma once
// The script the web view runs at document start, before any page script.

namespace qw::shell {
extern const char* const kPageStartScript;
}
