#pragma once
// The sync side's view of the account: requests go through the account's transport, the key comes
// from wherever the account keeps it.

#include <functional>
#include <memory>

#include "account/transport.h"
#include "sync/service_account.h"

namespace qw::sync {

// One request through a transport, the transport's failure as its text.
qw::Expected<TransportResponse, std::string> send_through(account::Transport& transport, Method method,
                                                          const std::string& path, const records::JsonValue* body,
                                                          const std::string& api_key);

class TransportAccount final : public ServiceAccount {
 public:
  using StoredKey = std::function<qw::Expected<std::optional<std::string>, std::string>()>;
  using ForgetKey = std::function<void(const std::string&)>;

  TransportAccount(std::shared_ptr<account::Transport> transport, StoredKey stored_key, ForgetKey forget_key)
      : transport_(std::move(transport)), stored_key_(std::move(stored_key)), forget_key_(std::move(forget_key)) {}

  qw::Expected<std::optional<std::string>, std::string> stored_key() override { return stored_key_(); }
  void forget_key(const std::string& api_key) override { forget_key_(api_key); }
  qw::Expected<TransportResponse, std::string> send(Method method, const std::string& path,
                                                    const records::JsonValue* body,
                                                    const std::string& api_key) override {
    return send_through(*transport_, method, path, body, api_key);
  }

 private:
  std::shared_ptr<account::Transport> transport_;
  StoredKey stored_key_;
  ForgetKey forget_key_;
};

}  // namespace qw::sync
