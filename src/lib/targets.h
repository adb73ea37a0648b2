#pragma once
#include <string_view>

namespace qw::shell {
// Log targets name the module that writes the record.
inline constexpr std::string_view kLibTarget = "quorvallen_writer_lib";
inline constexpr std::string_view kSyncTarget = "quorvallen_writer_lib::sync";
}  // namespace qw::shell
