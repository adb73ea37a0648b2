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

void write_json(JsonWriter& w, const SyncError& error) {
  w.begin_object();
  w.key("kind");
  w.string(kind_name(error.kind));
  w.key("message");
  w.string(error.message);
  switch (error.kind) {
    case SyncError::Kind::update_required:
      w.key("minVersion");
      w.string(error.min_version);
      break;
    case SyncError::Kind::throttled:
      w.key("retryAfter");
      w.number(error.retry_after);
      break;
    case SyncError::Kind::server:
      w.key("reference");
      write_json(w, error.reference);
      break;
    default:
      break;
  }
  w.end_object();
}

void write_json(JsonWriter& w, const AccountError& error) {
  w.begin_object();
  w.key("kind");
  w.string(kind_name(error.kind));
  w.key("message");
  w.string(error.message);
  switch (error.kind) {
    case AccountError::Kind::throttled:
      w.key("retryAfter");
      w.number(error.retry_after);
      break;
    case AccountError::Kind::server:
      w.key("reference");
      write_json(w, error.reference);
      break;
    default:
      break;
  }
  w.end_object();
}

std::string sync_error_to_json(const SyncError& error, Layout layout) { return to_json(error, layout); }
std::string account_error_to_json(const AccountError& error, Layout layout) { return to_json(error, layout); }

}  // namespace qw::records
