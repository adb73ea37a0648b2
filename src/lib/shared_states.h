#pragma once
// The seven shared states the setup hook registers, by registry key. Each module that owns one
// registers its real type under its key; until a module lands, the shell registers a small
// stand-in holding the same path, so no command ever finds a state missing.

#include <filesystem>
#include <string_view>

namespace qw::shell {

inline constexpr std::string_view kFileAccessState = "qw::files::FileAccess";
inline constexpr std::string_view kRecoveryStoreState = "qw::files::RecoveryStore";
inline constexpr std::string_view kLastScriptStoreState = "qw::files::LastScriptStore";
inline constexpr std::string_view kAccountState = "qw::account::Account";
inline constexpr std::string_view kLinkStoreState = "qw::sync::LinkStore";
inline constexpr std::string_view kSessionRegistryState = "qw::sync::SessionRegistry";
inline constexpr std::string_view kCopiesFolderState = "qw::sync::CopiesFolder";

// Stand-in for a state whose module has not landed yet: only the path it will be built from.
struct PendingState {
  std::filesystem::path path;
};

}  // namespace qw::shell
