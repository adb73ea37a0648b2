#pragma once
// The seven shared states the setup hook registers, in this order, by registry key. The file
// commands register their own types (commands/wiring.h), the account module its own
// (account/wiring.h); the sync states are the small forms in lib/sessions.h until their module
// takes them over.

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

// A placeholder state holding only a path (tests register it where a row's state must exist).
struct PendingState {
  std::filesystem::path path;
};

}  // namespace qw::shell
