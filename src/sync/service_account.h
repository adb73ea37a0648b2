#pragma once
// What sync needs of the account: the stored API key, forgetting a key the service rejected, and
// one request to the service. The account state provides it; tests give a fake.

#include <cstdint>
#include <optional>
#include <string>

#include "account/transport.h"
#include "common/expected.h"
#include "records/json_value.h"

namespace qw::sync {

enum class Method { get, post, put, del };

// An answer of the service, whatever its status.
using TransportResponse = account::TransportResponse;

class ServiceAccount {
 public:
  virtual ~ServiceAccount() = default;
  // This computer's API key; nothing when none is stored; the error when the credential store
  // cannot be read.
  virtual qw::Expected<std::optional<std::string>, std::string> stored_key() = 0;
  // Forgets the key when it is still the stored one.
  virtual void forget_key(const std::string& api_key) = 0;
  // Sends one request to {base}/api/v1{path} with the key as bearer; `body` only for POST and PUT.
  // The error is the transport's text when no answer came.
  virtual qw::Expected<TransportResponse, std::string> send(Method method, const std::string& path,
                                                            const records::JsonValue* body,
                                                            const std::string& api_key) = 0;
};

}  // namespace qw::sync
