#pragma once
// The errors of the sync commands: how each kind arises from an answer of the service, and the one
// warning line each failure leaves in the log.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/errors.h"
#include "sync/service_account.h"

namespace qw::sync {

using records::SyncError;

inline constexpr std::string_view kSyncTarget = "quorvallen_writer_lib::sync";
// A wait the page is told to keep is never longer than a day, whatever the service asks.
inline constexpr std::uint64_t kMaxRetryAfter = 86'400;
inline constexpr std::uint64_t kDefaultRetryAfter = 60;

SyncError not_connected_error();
SyncError offline_error();
SyncError missing_error();
SyncError update_required_error(std::string min_version);
SyncError too_large_error();
SyncError throttled_error(std::uint64_t retry_after);
SyncError storage_error(std::string message);
SyncError keychain_error();

// The words for a kind in a log line ("not connected").
std::string_view kind_text(SyncError::Kind kind);

// Writes "sync: {label} failed: {kind text}[, HTTP n][detail]" at Warn and gives the error back.
SyncError log_sync_error(std::string_view label, std::optional<std::uint16_t> status, SyncError error);

// An answer the caller did not expect, as an error (logged).
SyncError sync_error_from_response(std::string_view label, const TransportResponse& answer, bool not_found_is_missing);
// A success status whose body does not read (not logged).
SyncError sync_error_from_bad_answer(const TransportResponse& answer);

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};
std::optional<Version> parse_version(std::string_view text);
// The service's minimum version as "a.b.c" when this client is older; nothing when it is not, or
// when either version cannot be read.
std::optional<std::string> check_min_client(const std::optional<std::string>& min_client, std::string_view client);

// 8-4-4-4-12 hexadecimal digits of either case.
bool is_draft_id(std::string_view text);

}  // namespace qw::sync
