#pragma once
// The program's per-user folders: app data under the XDG data home, the log under the XDG state home.

#include <filesystem>
#include <string_view>

namespace qw::shell {

std::filesystem::path app_data_folder(std::string_view identifier);  // ~/.local/share/<identifier>
std::filesystem::path log_folder(std::string_view identifier);       // ~/.local/state/<identifier>/logs

}  // namespace qw::shell
