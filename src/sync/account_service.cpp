/*
 * Adapts the account to the ServiceAccount interface that sync code uses. Every account error is
 * reduced to its message string, so callers on the sync side only ever see plain text.
 */
#include "sync/account_service.h"


namespace qw::sync {

// Gives one of three outcomes: the account's error message, an empty optional when no key is
// stored, or the stored entry's api_key.
qw::Expected<std::optional<std::string>, std::string> AccountService::stored_key() {
  auto key = account_.stored_key();
  if (!key) return qw::unexpected(std::move(key).error().message);
  if (!*key) return std::optional<std::string>();
  return std::optional<std::string>((*key)->api_key);
}

qw::Expected<TransportResponse, std::string> AccountService::send(Method method, const std::string& path,
                                                                  const records::JsonValue* body,
                                                                  const std::string& api_key) {
  account::Transport& transport = account_.transport();
  const records::JsonValue none;
  // A null body is sent as a default-constructed JsonValue. Only post and put read it.
  const records::JsonValue& sent = body != nullptr ? *body : none;
  account::TransportResult result = [&] {
    switch (method) {
      case Method::get: return transport.get(path, api_key);
      case Method::post: return transport.post_json(path, sent, api_key);
      case Method::put: return transport.put_json(path, sent, api_key);
      // del breaks out of the switch so that the delete call after it is the lambda's final
      // return. This gives every path through the lambda one TransportResult.
      case Method::del: break;
    }
    return transport.delete_(path, api_key);
  }();
  // The transport's own words are for the account side; sync says "offline" in its own.
  if (!result) return qw::unexpected(std::move(result).error().message);
  // The successful response is moved out whole, with its status and body untouched.
  return std::move(*result);
}

}  // namespace qw::sync
