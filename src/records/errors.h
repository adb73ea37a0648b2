#pragma once
// The errors the page receives from a failed command. The sync_ commands fail with a SyncError
// object, the account_ commands with an AccountError object, every other command (and any
// command whose arguments cannot be read) with a plain JSON string: text_to_json(sentence) from
// records/json_writer.h.
//
// An error object holds `kind`, `message` and, for three kinds only, one extra member; nothing
// else. Writing an error cannot fail.

#include <cstdint>
#include <optional>
#include <string>

#include "records/json_writer.h"

namespace qw::records {

struct SyncError {
  enum class Kind {
    not_connected,    // "notConnected"
    offline,          // "offline"
    missing,          // "missing"
    update_required,  // "updateRequired", with min_version
    too_large,        // "tooLarge"
    throttled,        // "throttled", with retry_after
    server,           // "server", with reference
    storage,          // "storage"
    keychain,         // "keychain"
  };
  Kind kind = Kind::server;
  std::string message;                   // a complete sentence for the writer
  std::string min_version{};               // minVersion: written for update_required only
  std::uint64_t retry_after = 0;         // retryAfter, whole seconds: written for throttled only
  std::optional<std::string> reference{};  // written for server only, null when there is none
  bool operator==(const SyncError&) const = default;
};

struct AccountError {
  enum class Kind {
    throttled,  // "throttled", with retry_after
    offline,    // "offline"
    server,     // "server", with reference
    keychain,   // "keychain"
    browser,    // "browser"
    cancelled,  // "cancelled"
  };
  Kind kind = Kind::server;
  std::string message;
  std::uint64_t retry_after = 0;         // retryAfter: written for throttled only
  std::optional<std::string> reference{};  // written for server only
  bool operator==(const AccountError&) const = default;
};

// The kind as the page names it, in camelCase ("notConnected").
std::string_view kind_name(SyncError::Kind kind);
std::string_view kind_name(AccountError::Kind kind);

void write_json(JsonWriter& w, const SyncError& error);
void write_json(JsonWriter& w, const AccountError& error);

std::string sync_error_to_json(const SyncError& error, Layout layout = Layout::compact);
std::string account_error_to_json(const AccountError& error, Layout layout = Layout::compact);

}  // namespace qw::records
