/*
 * Builds each SyncError kind with its message for the user, and routes failures through
 * log_sync_error, which writes one warning line and hands the error back. sync_error_from_response
 * maps an unexpected status to a kind, while sync_error_from_bad_answer covers a success whose
 * body does not read and leaves logging to its caller. parse_version and check_min_client decide
 * when the service asks for a newer client, and is_draft_id checks an id's shape before any
 * request is sent.
 */
#include "sync/sync_errors.h"

#include <charconv>

#include "log/log.h"
#include "sync/unicode.h"

namespace qw::sync {
namespace {

using Kind = SyncError::Kind;

// The service's own error text is cut to this many scalars before it becomes the message.
constexpr std::size_t kMaxServerMessage = 300;
// A logged reference keeps at most this many of its allowed characters.
constexpr std::size_t kMaxLoggedReference = 64;

SyncError make(Kind kind, std::string message) {
  SyncError error;
  error.kind = kind;
  error.message = std::move(message);
  return error;
}

// Only letters, digits, "-" and "_" of a reference reach the log, so a hostile one cannot forge lines.
std::string loggable_reference(std::string_view reference) {
  std::string out;
  for (const char c : reference) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // Characters past the limit are still scanned but dropped, so "a!b" logs as "ab" and a long
    // reference keeps its first 64 allowed characters.
    if (keep && out.size() < kMaxLoggedReference) out += c;
  }
  return out;
}

// Only a non-empty run of ASCII digits is read; from_chars reports a value past 2^64-1 as out of
// range, so "18446744073709551616" gives nothing instead of wrapping.
std::optional<std::uint64_t> parse_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Nothing when the body is not an object, lacks the key, or holds something other than a string
// there, so each caller falls back the same way.
const std::string* string_member(const records::JsonValue& body, std::string_view key) {
  if (body.as_object() == nullptr) return nullptr;
  const records::JsonValue* member = body.find(key);
  return member != nullptr ? member->as_string() : nullptr;
}

}  // namespace

SyncError not_connected_error() { return make(Kind::not_connected, "This computer is not connected to Quorvallen."); }
SyncError offline_error() { return make(Kind::offline, "Can't reach Quorvallen."); }
SyncError missing_error() { return make(Kind::missing, "That draft is no longer on Quorvallen."); }
SyncError update_required_error(std::string min_version) {
  SyncError error = make(Kind::update_required, "Update Quorvallen Writer to keep syncing.");
  error.min_version = std::move(min_version);
  return error;
}
SyncError too_large_error() { return make(Kind::too_large, "This script is too large to sync."); }
SyncError throttled_error(std::uint64_t retry_after) {
  SyncError error = make(Kind::throttled, "Quorvallen is busy. Syncing will try again shortly.");
  // A service asking for 100000 s still yields 86400.
  error.retry_after = std::min(retry_after, kMaxRetryAfter);
  return error;
}
SyncError storage_error(std::string message) { return make(Kind::storage, std::move(message)); }
SyncError keychain_error() { return make(Kind::keychain, "The system keychain could not be read."); }

std::string_view kind_text(Kind kind) {
  switch (kind) {
    case Kind::not_connected: return "not connected";
    case Kind::offline: return "no answer";
    case Kind::missing: return "draft not found";
    case Kind::update_required: return "update required";
    case Kind::too_large: return "too large";
    case Kind::throttled: return "throttled";
    case Kind::server: return "server error";
    case Kind::storage: return "storage";
    case Kind::keychain: return "keychain";
  }
  // A value outside the listed kinds falls through to the server wording.
  return "server error";
}

// The status is separate because errors raised before any answer log without an HTTP part, e.g.
// "sync: session leave failed: not connected".
SyncError log_sync_error(std::string_view label, std::optional<std::uint16_t> status, SyncError error) {
  std::string line = "sync: " + std::string(label) + " failed: " + std::string(kind_text(error.kind));
  if (status) line += ", HTTP " + std::to_string(*status);
  if (error.kind == Kind::update_required) line += ", server asks for " + error.min_version;
  if (error.kind == Kind::throttled) line += ", retry after " + std::to_string(error.retry_after) + " s";
  // Only server errors print a reference, and one that filters down to nothing adds no detail.
  if (error.kind == Kind::server && error.reference) {
    const std::string reference = loggable_reference(*error.reference);
    if (!reference.empty()) line += ", reference " + reference;
  }
  log::warn(kSyncTarget, line);
  return error;
}

SyncError sync_error_from_response(std::string_view label, const TransportResponse& answer,
                                   bool not_found_is_missing) {
  const std::uint16_t status = answer.http_status;
  SyncError error;
  // 404 means missing only when the caller asks for it; otherwise it falls through to the generic
  // server branch.
  if (status == 404 && not_found_is_missing) {
    error = missing_error();
  } else if (status == 413) {
    error = too_large_error();
  } else if (status == 429) {
    // A 429 without a retry_after value waits the 60 s default, and throttled_error clamps any
    // larger value to a day.
    error = throttled_error(answer.retry_after.value_or(kDefaultRetryAfter));
  } else {
    const std::string* text = string_member(answer.body, "error");
    error = make(Kind::server, text != nullptr ? std::string(first_scalars(*text, kMaxServerMessage))
                                               : std::string("Quorvallen could not do that right now."));
    // The reference is stored in full; only the log line is filtered.
    if (const std::string* reference = string_member(answer.body, "reference")) error.reference = *reference;
  }
  return log_sync_error(label, status, std::move(error));
}

SyncError sync_error_from_bad_answer(const TransportResponse& answer) {
  // An answer without min_client is reported as offline; with it, the body is taken as the
  // service's but unreadable.
  if (!answer.min_client) return offline_error();
  return make(Kind::server, "Quorvallen answered in a way this version does not understand.");
}

std::optional<Version> parse_version(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+"));
  std::optional<std::uint64_t> parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;  // exactly two dots
    parts[i] = parse_u64(text.substr(0, dot));
    if (!parts[i]) return std::nullopt;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return Version{*parts[0], *parts[1], *parts[2]};
}

std::optional<std::string> check_min_client(const std::optional<std::string>& min_client, std::string_view client) {
  if (!min_client) return std::nullopt;
  const auto wanted = parse_version(*min_client);
  const auto mine = parse_version(client);
  // A version that cannot be read on either side never blocks syncing, and equal versions pass.
  if (!wanted || !mine || *wanted <= *mine) return std::nullopt;
  return std::to_string(wanted->major) + "." + std::to_string(wanted->minor) + "." + std::to_string(wanted->patch);
}

// Exactly 36 characters, hyphens at 8, 13, 18 and 23, hexadecimal digits everywhere else; no other
// part of the id is checked.
bool is_draft_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace qw::sync
