#pragma once
// How the account commands turn a failure into the AccountError the page receives, with the
// program's fixed sentences.

#include <optional>
#include <string>

#include "account/transport.h"
#include "records/errors.h"
#include "records/json_value.h"

namespace qw::account {

inline constexpr const char* kThrottledMessage = "Too many attempts. Try again later.";
inline constexpr const char* kServerMessage = "Quorvallen could not do that right now.";
inline constexpr const char* kUnreadableMessage = "Quorvallen answered in a way this version does not understand.";
inline constexpr const char* kCancelledMessage = "Connecting was cancelled.";
inline constexpr std::uint64_t kDefaultRetryAfter = 60;
// The longest wait the program passes on: a day. A larger announced wait is cut to this.
inline constexpr std::uint64_t kMaxRetryAfter = 86'400;

// The text of the body's `error` member when the body is an object and that member is a string.
std::optional<std::string> json_error_text(const records::JsonValue& body);

// 429: throttled with the service's wait (60 s when it gave none, at most a day); anything
// else: server, with the body's `error` and `reference` texts when present.
records::AccountError account_error_from_response(const TransportResponse& response);

records::AccountError unreadable_answer_error();
records::AccountError keychain_error(std::string store_text);
records::AccountError cancelled_error();
// "Couldn't open your browser. Go to <host>/link and type the code."
records::AccountError browser_error(const std::string& site_host);

}  // namespace qw::account
