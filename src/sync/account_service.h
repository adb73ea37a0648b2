#pragma once
// The account state as sync sees it: its stored key, forgetting a refused key, and its transport.

#include "account/account.h"
#include "sync/service_account.h"

namespace qw::sync {

class AccountService final : public ServiceAccount {
 public:
  explicit AccountService(account::Account& account) : account_(account) {}

  qw::Expected<std::optional<std::string>, std::string> stored_key() override;
  void forget_key(const std::string& api_key) override { account_.forget_key(api_key); }
  qw::Expected<TransportResponse, std::string> send(Method method, const std::string& path,
                                                    const records::JsonValue* body,
                                                    const std::string& api_key) override;

 private:
  account::Account& account_;
};

}  // namespace qw::sync
