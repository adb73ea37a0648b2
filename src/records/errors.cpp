/*
 * Turns SyncError and AccountError into the JSON objects the page receives. kind_name gives each
 * enumerator its camelCase name, and extra_of gives the one extra member a kind carries, if any.
 * write_error, shared by both error types, writes `kind`, `message` and then that member. The
 * `_to_json` functions render the same object through to_json in the requested layout.
 */
#include "records/errors.h"

namespace qw::records {

std::string_view kind_name(SyncError::Kind kind) {
  switch (kind) {
    case SyncError::Kind::not_connected: return "notConnected";
    case SyncError::Kind::offline: return "offline";
    case SyncError::Kind::missing: return "missing";
    case SyncError::Kind::update_required: return "updateRequired";
    case SyncError::Kind::too_large: return "tooLarge";
    case SyncError::Kind::throttled: return "throttled";
    case SyncError::Kind::server: return "server";
    case SyncError::Kind::storage: return "storage";
    case SyncError::Kind::keychain: return "keychain";
  }
  // Reached only for a value outside the enumerators, for example one cast from an integer; such a
  // value is named "server".
  return "server";
}

std::string_view kind_name(AccountError::Kind kind) {
  switch (kind) {
    case AccountError::Kind::throttled: return "throttled";
    case AccountError::Kind::offline: return "offline";
    case AccountError::Kind::server: return "server";
    case AccountError::Kind::keychain: return "keychain";
    case AccountError::Kind::browser: return "browser";
    case AccountError::Kind::cancelled: return "cancelled";
  }
  return "server";
}

namespace {

// The one extra member a kind carries, if any.
enum class Extra { none, min_version, retry_after, reference };

Extra extra_of(SyncError::Kind kind) {
  switch (kind) {
    case SyncError::Kind::update_required: return Extra::min_version;
    case SyncError::Kind::throttled: return Extra::retry_after;
    case SyncError::Kind::server: return Extra::reference;
    default: return Extra::none;
  }
}

Extra extra_of(AccountError::Kind kind) {
  switch (kind) {
    case AccountError::Kind::throttled: return Extra::retry_after;
    case AccountError::Kind::server: return Extra::reference;
    default: return Extra::none;
  }
}

// Writes the object one member after another. For example, throttled with retry_after 30 becomes
// {"kind":"throttled","message":…,"retryAfter":30}, while offline carries no third member.
template <class Error>
void write_error(JsonWriter& w, const Error& error) {
  w.begin_object();
  w.key("kind");
  w.string(kind_name(error.kind));
  w.key("message");
  w.string(error.message);
  switch (extra_of(error.kind)) {
    case Extra::min_version:
      // AccountError has no min_version, so the requires-test drops this branch when compiling for
      // it. extra_of never gives min_version for an account kind in any case.
      if constexpr (requires { error.min_version; }) {
        w.key("minVersion");
        w.string(error.min_version);
      }
      break;
    case Extra::retry_after:
      w.key("retryAfter");
      w.number(error.retry_after);
      break;
    case Extra::reference:
      w.key("reference");
      write_json(w, error.reference);
      break;
    case Extra::none:
      break;
  }
  w.end_object();
}

}  // namespace

void write_json(JsonWriter& w, const SyncError& error) { write_error(w, error); }
void write_json(JsonWriter& w, const AccountError& error) { write_error(w, error); }

std::string sync_error_to_json(const SyncError& error, Layout layout) { return to_json(error, layout); }
std::string account_error_to_json(const AccountError& error, Layout layout) { return to_json(error, layout); }

}  // namespace qw::records
