/*
 * Adapts an account transport to the sync side's single send call. It picks the transport call
 * that matches the method, and turns a transport failure into its message text.
 */
#include "sync/transport_account.h"

namespace qw::sync {

qw::Expected<TransportResponse, std::string> send_through(account::Transport& transport, Method method,
                                                          const std::string& path, const records::JsonValue* body,
                                                          const std::string& api_key) {
  // Stands in for a missing body, so that a post or put without one still passes the transport a
  // value. It outlives the call because it is declared before the lambda.
  const records::JsonValue none;
  const records::JsonValue& sent = body != nullptr ? *body : none;
  account::TransportResult result = [&] {
    switch (method) {
      case Method::get: return transport.get(path, api_key);
      case Method::post: return transport.post_json(path, sent, api_key);
      case Method::put: return transport.put_json(path, sent, api_key);
      case Method::del: break;
    }
    // Reached for del, which breaks out of the switch, and for any method value the switch does
    // not name.
    return transport.delete_(path, api_key);
  }();
  // Only the failure's message is kept; anything else the transport error held is dropped here.
  if (!result) return qw::unexpected(std::move(result).error().message);
  return std::move(*result);
}

}  // namespace qw::sync
