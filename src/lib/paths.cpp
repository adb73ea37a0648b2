/*
 * Builds per-user folder paths by appending the identifier to GLib's XDG data and state
 * directories; nothing is created on disk.
 */
#include "lib/paths.h"

#include <glib.h>

namespace qw::shell {

std::filesystem::path app_data_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
}

std::filesystem::path log_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_state_dir()) / std::string(identifier) / "logs";
}

}  // namespace qw::shell
