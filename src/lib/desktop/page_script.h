#pragma once
// The script the web view runs at document start, before any page script.

#include <string>
#include <string_view>

namespace qw::shell {

// `page_token`: the secret the script puts on the bridge's command requests, and no others (hex text).
std::string page_start_script(std::string_view page_token);

}  // namespace qw::shell
