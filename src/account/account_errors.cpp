/*
 * Builds the AccountError values the account commands return, one function per failure kind, each
 * filling kind and message from a fixed sentence or from the text given.
 */
#include "account/account_errors.h"

#include <algorithm>

namespace qw::account {

using records::AccountError;

std::optional<std::string> json_error_text(const records::JsonValue& body) {
  const records::JsonValue* error = body.find("error");
  // A missing `error` member, or one that is not a string, gives none, and callers fall back to
  // their fixed sentences.
  if (error == nullptr || error->as_string() == nullptr) return std::nullopt;
  return *error->as_string();
}

AccountError account_error_from_response(const TransportResponse& response) {
  AccountError error;
  const std::optional<std::string> text = json_error_text(response.body);
  if (response.http_status == 429) {
    error.kind = AccountError::Kind::throttled;
    error.message = text.value_or(kThrottledMessage);
    // Example: no retry-after gives 60; 100000 is cut to 86400; 30 stays 30.
    error.retry_after = std::min(response.retry_after.value_or(kDefaultRetryAfter), kMaxRetryAfter);
    return error;
  }
  error.kind = AccountError::Kind::server;
  error.message = text.value_or(kServerMessage);
  // A reference is copied only for server errors and only when it is a string; throttled errors
  // carry none.
  if (const records::JsonValue* reference = response.body.find("reference"); reference && reference->as_string()) {
    error.reference = *reference->as_string();
  }
  return error;
}

AccountError unreadable_answer_error() {
  AccountError error;
  error.kind = AccountError::Kind::server;
  error.message = kUnreadableMessage;
  return error;
}

AccountError keychain_error(std::string store_text) {
  AccountError error;
  error.kind = AccountError::Kind::keychain;
  error.message = std::move(store_text);
  return error;
}

AccountError cancelled_error() {
  AccountError error;
  error.kind = AccountError::Kind::cancelled;
  error.message = kCancelledMessage;
  return error;
}

AccountError browser_error(const std::string& site_host) {
  AccountError error;
  error.kind = AccountError::Kind::browser;
  error.message = "Couldn't open your browser. Go to " + site_host + "/link and type the code.";
  return error;
}

}  // namespace qw::account
