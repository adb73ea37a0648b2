#pragma once
// The role every service call goes through: address the service, authorise, send JSON, and turn
// the answer into a TransportResponse. Any status is an answer; the only failure is that no answer
// came at all (the `offline` AccountError). Callers judge the status themselves.

#include <cstdint>
#include <optional>
#include <string>

#include "common/expected.h"
#include "records/errors.h"
#include "records/json_value.h"

namespace qw::account {

struct TransportResponse {
  std::uint16_t http_status = 0;
  std::optional<std::uint64_t> retry_after{};  // seconds, from the first retry-after header
  std::optional<std::string> min_client{};     // the first x-quorvallen-min-client header, trimmed
  records::JsonValue body{};                   // null when empty, cut short or not JSON
};

using TransportResult = qw::Expected<TransportResponse, records::AccountError>;

// Blocking calls, safe from any number of threads at once. `path` begins with "/" and is put
// after the base and "/api/v1" as it stands.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual TransportResult get(const std::string& path, const std::string& key) = 0;
  // `body` null goes out as the four characters `null`; no key, no authorization header.
  virtual TransportResult post_json(const std::string& path, const records::JsonValue& body,
                                    const std::optional<std::string>& key) = 0;
  virtual TransportResult put_json(const std::string& path, const records::JsonValue& body,
                                   const std::string& key) = 0;
  virtual TransportResult delete_(const std::string& path, const std::string& key) = 0;
};

// The `offline` error for a request that got no answer; `description` is the client's own words.
records::AccountError offline_error(std::string_view description);

}  // namespace qw::account
