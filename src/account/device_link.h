#pragma once
// The device-code link: the commands are Account methods (connect_start, connect_poll,
// connect_cancel, open_link); this is the rule for the link page's address.

#include <optional>
#include <string>
#include <string_view>

namespace qw::account {

// base + "/link?code=" + the code as given, when the code is eight of the letters
// BCDFGHJKLMNPQRSTVWXZ, optionally split 4-4 by one hyphen; else none.
std::optional<std::string> link_page_url(const std::string& base, std::string_view code);

}  // namespace qw::account
