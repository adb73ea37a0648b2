#pragma once
// The script the web view runs at document start, before any page script.

#include <string>
#include <string_view>

namespace qw::shell {

// `page_token`: the secret the script puts on the bridge's command requests, and no others (hex text).
// `automation`: window checks drive the page (test builds only); the bridge's requests then go
// through the page's fetch as it is at each call, so a check can hold or refuse an answer.
std::string page_start_script(std::string_view page_token, bool automation);

}  // namespace qw::shell
