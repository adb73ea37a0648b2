#pragma once
// An Account over the stand-in service and a fake vault, with a clock the test moves.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "account/account.h"
#include "account/http_transport.h"
#include "fake_vault.h"
#include "records/json_reader.h"
#include "standin_process.h"

namespace qw::account::testing {

class AccountTest : public qw::testing::StandinSuite {
 protected:
  void SetUp() override {
    StandinSuite::SetUp();
    vault = std::make_shared<FakeVault>();
    auto made = HttpTransport::create(standin().url(), limits);
    ASSERT_TRUE(made);
    transport = *made;
  }

  std::unique_ptr<Account> make_account(std::chrono::milliseconds keychain_limit = std::chrono::seconds(10)) {
    AccountOptions options;
    options.clock = [this] { return clock.load(); };
    options.device = DeviceInfo{std::string("Studio"), "linux", "0.2.6"};
    options.keychain_limit = keychain_limit;
    return std::make_unique<Account>(transport, vault, standin().url(), options);
  }

  // Links `account` through the stand-in; answers the new key.
  std::string link(Account& account) {
    auto started = account.connect_start({}, {});
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    standin().settle_link("approve");
    auto polled = account.connect_poll();
    EXPECT_TRUE(polled && std::holds_alternative<records::PollConnected>(*polled));
    auto key = account.stored_key();
    return key && *key ? (*key)->api_key : "";
  }

  bool revoked_on_service(const std::string& key) {
    for (const auto& entry : standin().keys()) {
      if (entry["key"] == key) return entry["revoked"].flag();
    }
    return false;
  }

  std::vector<std::string> stored_revokes() {
    auto text = vault->entry(kPendingRevokeEntry);
    if (!text) return {};
    // Exactly what the entry holds: anything but an array of texts shows as unreadable.
    const std::vector<std::string> unreadable{"<unreadable>"};
    auto parsed = records::parse_json(*text);
    if (!parsed) return unreadable;
    auto keys = records::from_value<std::vector<std::string>>(*parsed);
    return keys ? std::move(*keys) : unreadable;
  }

  // The key the keyring holds, as another program would read it.
  std::optional<std::string> key_in_keyring() {
    auto text = vault->entry(kKeyEntry);
    if (!text) return std::nullopt;
    return api_key_of_entry(*text);
  }

  // Whether `check` comes true within a few seconds: work the account left running behind it.
  template <class Check>
  static bool eventually(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Requests the service received on one route.
  int requests_to(const std::string& route) {
    int count = 0;
    for (const auto& entry : standin().log()) count += entry["route"] == route ? 1 : 0;
    return count;
  }

  TransportLimits limits{};
  std::shared_ptr<FakeVault> vault;
  std::shared_ptr<HttpTransport> transport;
  std::atomic<std::uint64_t> clock{1'000'000};
};

}  // namespace qw::account::testing
