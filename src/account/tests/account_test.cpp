// The key's life: reading it once, confirming, forgetting, the revoke list and signing out, over
// the stand-in service and a fake vault.

#include <optional>
#include <thread>

#include "account/account_errors.h"
#include "account_fixture.h"
#include "log/log.h"

namespace qw::account::testing {
namespace {

using records::AccountError;
using records::StoredKey;

StoredKey key_of(const std::string& api_key, bool confirmed = false) {
  return StoredKey{api_key, records::AccountUser{"user-1", std::string("writer@example.com")}, confirmed};
}

// One read for two calls: the second stored_key answer comes from the account's memory, not from
// the vault.
TEST_F(AccountTest, TheStoredKeyIsReadOnceButAFailedReadIsTriedAgain) {
  vault->put(kKeyEntry, records::stored_key_to_json(key_of("qwk_a")));
  auto account = make_account();
  EXPECT_EQ(account->stored_key()->value().api_key, "qwk_a");
  EXPECT_EQ(account->stored_key()->value().api_key, "qwk_a");
  EXPECT_EQ(vault->reads(), 1);

  vault->set_read_fails(true);
  auto failing = make_account();
  for (int i = 0; i < 2; ++i) {
    auto answer = failing->status();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), keychain_error("the keyring cannot be read"));
  }
  // 3 is the first account's single read plus one read for each failed status call. A read that
  // fails is not remembered as "no key", so every later call tries the vault again.
  EXPECT_EQ(vault->reads(), 3);
}

TEST_F(AccountTest, AHangingKeychainAnswersWithinTheLimitAndIsAskedAgainLater) {
  vault->put(kKeyEntry, records::stored_key_to_json(key_of("qwk_a")));
  vault->set_hang(true);
  auto account = make_account(std::chrono::milliseconds(200));
  // The vault hangs, so this call returns as a keychain error after the 200 ms limit given to
  // make_account. It does not block until the vault answers.
  auto answer = account->stored_key();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, AccountError::Kind::keychain);
  vault->set_hang(false);
  // The timed-out read left nothing cached. This call reads the keyring again and now finds the
  // key.
  auto later = account->stored_key();
  ASSERT_TRUE(later);
  EXPECT_EQ((*later)->api_key, "qwk_a");
}

TEST_F(AccountTest, ForgettingTouchesOnlyTheKeyItNames) {
  vault->put(kKeyEntry, records::stored_key_to_json(key_of("qwk_a")));
  auto account = make_account();
  ASSERT_TRUE(account->stored_key());
  // The name differs from the stored key, so both the keyring entry and the cached key stay
  // untouched.
  account->forget_key("qwk_other");
  EXPECT_TRUE(vault->entry(kKeyEntry));
  EXPECT_TRUE(account->stored_key()->has_value());
  // With the matching name, forget_key deletes the entry and also clears the cache. stored_key
  // then reads as no key, not as an error.
  account->forget_key("qwk_a");
  EXPECT_FALSE(vault->entry(kKeyEntry));
  EXPECT_FALSE(account->stored_key()->has_value());
}

TEST_F(AccountTest, ConfirmationAsksOnceAndActsOnTheAnswer) {
  const std::string live = standin().issue_key();
  vault->put(kKeyEntry, records::stored_key_to_json(key_of(live)));
  auto account = make_account();
  std::thread a([&] { account->confirm_key(); });
  std::thread b([&] { account->confirm_key(); });
  a.join();
  b.join();
  // The two concurrent confirmations share at most one request to the me route.
  EXPECT_LE(requests_to("me"), 1);
  account->confirm_key();
  EXPECT_EQ(requests_to("me"), 1);  // confirmed: no further request
  // The entry is rewritten with confirmed set to true and nothing else changed.
  EXPECT_EQ(*vault->entry(kKeyEntry), records::stored_key_to_json(key_of(live, true)));

  vault->put(kKeyEntry, records::stored_key_to_json(key_of("qwk_unknown")));
  auto refused = make_account();
  // qwk_unknown was never issued by the service. Confirmation is refused, and the entry and the
  // cached key are both removed.
  refused->confirm_key();
  EXPECT_FALSE(vault->entry(kKeyEntry));
  EXPECT_FALSE(refused->stored_key()->has_value());
}

TEST_F(AccountTest, StatusStartsAConfirmationWithoutWaitingForIt) {
  const std::string live = standin().issue_key();
  vault->put(kKeyEntry, records::stored_key_to_json(key_of(live)));
  auto account = make_account();
  // The key is unconfirmed, so account_status spawns confirm_key and returns the status without
  // waiting for it.
  auto status = account->account_status();
  ASSERT_TRUE(status);
  EXPECT_EQ(**status, (records::AccountStatus{"user-1", std::string("writer@example.com")}));
  // Polls for up to 1000 × 10 ms, which is 10 s, for the background confirmation to set the flag.
  for (int i = 0; i < 1000 && !account->stored_key()->value().confirmed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(account->stored_key()->value().confirmed);
}

TEST_F(AccountTest, TheStateEndsOnlyAfterTheConfirmationItStarted) {
  const std::string live = standin().issue_key();
  vault->put(kKeyEntry, records::stored_key_to_json(key_of(live)));
  auto account = make_account();
  ASSERT_TRUE(account->stored_key());
  // The confirmation's write hangs in the keychain, so the job is still running when the state goes.
  vault->set_hang(true);
  // account_status spawns confirm_key. Its request reaches the service, and its write of the
  // confirmed key then hangs in the vault.
  ASSERT_TRUE(account->account_status());
  while (requests_to("me") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::atomic<bool> ended{false};
  std::thread owner([&] {
    // Destroying the account has to wait for the job it spawned, so this thread blocks while the
    // write hangs.
    account.reset();
    ended = true;
  });
  EXPECT_FALSE(ended);
  vault->set_hang(false);
  owner.join();
  // Once the hang is lifted, the destructor's wait lets the job finish, and the confirmed entry is
  // written.
  EXPECT_EQ(*vault->entry(kKeyEntry), records::stored_key_to_json(key_of(live, true)));
}

TEST_F(AccountTest, RevokingKeepsOnlyWhatTheServiceDidNotTakeAndStopsWhenItIsGone) {
  const std::string a = standin().issue_key();
  const std::string b = standin().issue_key();
  vault->put(kPendingRevokeEntry, pending_revokes_to_text({a, b, "qwk_unknown"}));
  // Only the first revoke request, for a, gets a server error. b is revoked, qwk_unknown is
  // dropped as well, and only a stays listed.
  standin().fault(R"({"route":"link.revoke","kind":"server","count":1})");
  make_account()->revoke_pending();
  EXPECT_EQ(stored_revokes(), std::vector<std::string>{a});
  EXPECT_TRUE(revoked_on_service(b));

  vault->put(kPendingRevokeEntry, pending_revokes_to_text({"qwk_x", "qwk_y", "qwk_z"}));
  standin().clear_log();
  // Without a count, the reset fault lasts until it is cleared, so the service cannot be reached
  // at all.
  standin().fault(R"({"route":"link.revoke","kind":"reset"})");
  make_account()->revoke_pending();
  // Only the first key was tried, once; none after it.
  const auto tried = standin().log();
  ASSERT_EQ(tried.size(), 1u);
  // Each revoke authenticates with the very key it revokes, sent as a bearer token.
  EXPECT_EQ(tried[0]["headers"]["authorization"], "Bearer qwk_x");
  EXPECT_EQ(stored_revokes(), (std::vector<std::string>{"qwk_x", "qwk_y", "qwk_z"}));
}

// A program that ended between listing a key and replacing it in the keyring (or whose replacing
// write was refused) leaves the key listed while the keyring still holds it: it is never revoked.
TEST_F(AccountTest, RevokingNeverTakesTheKeyTheKeyringHolds) {
  const std::string held = standin().issue_key();
  const std::string other = standin().issue_key();
  vault->put(kKeyEntry, records::stored_key_to_json(key_of(held, true)));
  vault->put(kPendingRevokeEntry, pending_revokes_to_text({held, other}));
  auto account = make_account();
  // held matches the key the keyring holds, so it is skipped, while other is sent and revoked.
  account->revoke_pending();
  EXPECT_FALSE(revoked_on_service(held));
  EXPECT_TRUE(revoked_on_service(other));
  // The skipped key stays listed and only the revoked one leaves the list.
  EXPECT_EQ(stored_revokes(), std::vector<std::string>{held});
  EXPECT_EQ(account->stored_key()->value().api_key, held);

  // A keyring that cannot say which key it holds has nothing revoked.
  const std::string third = standin().issue_key();
  vault->put(kPendingRevokeEntry, pending_revokes_to_text({third}));
  auto unsure = make_account();
  // The read failure is set after the account is made, so the account meets it only when
  // revoke_pending asks which key the keyring holds.
  vault->set_read_fails(true);
  unsure->revoke_pending();
  vault->set_read_fails(false);
  EXPECT_FALSE(revoked_on_service(third));
  // The single link.revoke request in the log is other's, from the first half. third adds none.
  EXPECT_EQ(requests_to("link.revoke"), 1);
}

TEST_F(AccountTest, AfterASignOutWhoseDeleteLandsLateTheAccountReadsTheKeyringAgain) {
  auto account = make_account(std::chrono::milliseconds(200));
  const std::string key = link(*account);
  standin().fault(R"({"route":"link.revoke","kind":"reset"})");
  std::optional<HeldWrite> held;
  // HeldWrite holds the vault's write to the key entry until land() is called. The delete in
  // sign_out therefore cannot finish within the 200 ms limit.
  held.emplace(*vault, kKeyEntry);
  auto answer = account->sign_out({});
  ASSERT_FALSE(answer);
  // The offline revoke failed, so the key was queued. The delete then timed out, so sign_out sets
  // the cache to NotLoaded and leaves the key queued instead of withdrawing it.
  EXPECT_EQ(answer.error(), keychain_error(KeychainJobs::timeout_message()));
  standin().clear_faults();
  held->land();
  // The delete landed: signed out here as on the next start, and the key is revoked then.
  auto status = account->status();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->has_value());
  EXPECT_FALSE(key_in_keyring());
  held.reset();
  make_account()->revoke_pending();
  // The key was queued when its revoke failed offline. With the fault cleared, the next account's
  // revoke_pending sends it.
  EXPECT_TRUE(revoked_on_service(key));
}

TEST_F(AccountTest, AListTheStoreCannotReadIsNeverOverwrittenAndQueuedKeysJoinItLater) {
  vault->put(kPendingRevokeEntry, "[\"qwk_old\"]");
  auto account = make_account();
  vault->set_read_fails(true);
  const auto before = vault->entry(kPendingRevokeEntry);
  const int writes = vault->writes();
  // The stored list cannot be read, so queue_revoke fails rather than writing a list that would
  // lose qwk_old. The new key is held in memory instead.
  EXPECT_FALSE(account->queue_revoke("qwk_new"));
  standin().fault(R"({"route":"link.revoke","kind":"reset"})");
  account->revoke_pending();  // nothing is sent, the stored list left alone
  standin().clear_faults();
  EXPECT_EQ(vault->entry(kPendingRevokeEntry), before);
  // The unchanged write count shows the list was not rewritten at all, not even with the same
  // text.
  EXPECT_EQ(vault->writes(), writes);
  EXPECT_EQ(account->unsaved_revokes(), std::vector<std::string>{"qwk_new"});

  vault->set_read_fails(false);
  EXPECT_TRUE(account->queue_revoke("qwk_third"));
  // The merged list holds the stored keys first, then those held in memory, then the new one. The
  // in-memory list empties once it is saved.
  EXPECT_EQ(stored_revokes(), (std::vector<std::string>{"qwk_old", "qwk_new", "qwk_third"}));
  EXPECT_TRUE(account->unsaved_revokes().empty());
}

TEST_F(AccountTest, ASpoiltRevokeListReadsAsItsKeysSoSigningOutOfflineStillCompletes) {
  const struct {
    const char* name;
    const char* stored;
    std::vector<std::string> kept;  // the keys of the spoilt entry that stay queued
  } cases[] = {
      {"an object", "{}", {}},
      {"not JSON", "[\"qwk_cut", {}},
      {"a list holding more than keys", R"(["qwk_old",7,null,{"k":"v"},"qwk_older"])", {"qwk_old", "qwk_older"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin().reset();
    vault = std::make_shared<FakeVault>();
    // Each case gets a fresh service and vault. The key is linked through a throwaway account, so
    // the account under test starts with nothing cached.
    const std::string key = link(*make_account());
    vault->put(kPendingRevokeEntry, c.stored);  // spoilt before the next start reads it
    auto account = make_account();
    standin().fault(R"({"route":"link.revoke","kind":"reset"})");

    // The revoke fails offline, so the key must join the spoilt list. sign_out succeeds, so that
    // list is read for whatever keys it has instead of being refused as unreadable.
    ASSERT_TRUE(account->sign_out({}));
    EXPECT_FALSE(vault->entry(kKeyEntry));
    EXPECT_FALSE(account->status()->has_value());
    std::vector<std::string> queued = c.kept;
    queued.push_back(key);
    // For example, in the mixed list qwk_old and qwk_older survive, while 7, null and the object
    // are dropped. The signed-out key is appended last.
    EXPECT_EQ(stored_revokes(), queued);
    EXPECT_FALSE(revoked_on_service(key));
  }
}

TEST_F(AccountTest, KeysQueuedWhileTheListWasUnreadableAreWrittenWhenTheStateEnds) {
  vault->set_read_fails(true);
  auto account = make_account();
  EXPECT_FALSE(account->queue_revoke("qwk_new"));
  vault->set_read_fails(false);
  // The destructor writes the key held in memory since the failed queue_revoke, now that the list
  // can be read.
  account.reset();
  EXPECT_EQ(stored_revokes(), std::vector<std::string>{"qwk_new"});
}

TEST_F(AccountTest, SigningOutRevokesOrQueuesAndAlwaysLeavesTheStoreWithoutTheKey) {
  const struct {
    const char* name;
    const char* fault;  // the fault's members on the revoke request; null for none
    bool revoked;
    bool queued;
  } cases[] = {
      {"online", nullptr, true, false},
      {"offline", R"("kind":"reset")", false, true},  // lasts until cleared
      {"service fails", R"("kind":"server")", false, true},
      {"key already unknown", R"("kind":"unauthorized")", false, false},  // 401 counts as revoked: nothing queued
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin().reset();
    vault = std::make_shared<FakeVault>();
    auto account = make_account();
    const std::string key = link(*account);
    // Splices the case's members into the fault. For "offline" this gives
    // {"route":"link.revoke","kind":"reset"}.
    if (c.fault) standin().fault(std::string(R"({"route":"link.revoke",)") + c.fault + "}");
    int left = 0;
    // sign_out calls the LeaveSessions callback first, and exactly once, whatever happens to the
    // key afterwards.
    ASSERT_TRUE(account->sign_out([&] { ++left; }));
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(vault->entry(kKeyEntry));
    EXPECT_FALSE(account->status()->has_value());
    EXPECT_EQ(revoked_on_service(key), c.revoked);
    // Only a revoke that fails offline or with a server error leaves the key queued. An online
    // revoke, or an unauthorized answer, leaves the list empty.
    EXPECT_EQ(stored_revokes(), c.queued ? std::vector<std::string>{key} : std::vector<std::string>{});

    // The next start revokes what is queued.
    standin().clear_faults();
    // With the fault cleared, every queued key is revoked and the list empties. In the cases that
    // queued nothing, the list is already empty.
    make_account()->revoke_pending();
    EXPECT_TRUE(stored_revokes().empty());
    if (c.queued) {
      EXPECT_TRUE(revoked_on_service(key));
    }
  }
}

TEST_F(AccountTest, SigningOutWithAStoreThatCannotBeReadSignsNothingOut) {
  const std::string key = standin().issue_key();
  vault->put(kKeyEntry, records::stored_key_to_json(key_of(key)));
  vault->set_read_fails(true);
  auto account = make_account();
  // Nothing is cached yet, so sign_out has to load the entry from the keychain. The failed load
  // returns before any revoke or delete.
  auto answer = account->sign_out({});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, AccountError::Kind::keychain);
  EXPECT_TRUE(vault->entry(kKeyEntry));
  EXPECT_FALSE(revoked_on_service(key));
  EXPECT_EQ(requests_to("link.revoke"), 0);
}

TEST_F(AccountTest, SigningOutGivesUpTheKeyOfAnEntryThatNoLongerReadsWhole) {
  const std::string key = standin().issue_key();
  vault->put(kKeyEntry, "{\"api_key\":\"" + key + "\"}");  // no user
  standin().fault(R"({"route":"link.revoke","kind":"reset"})");
  auto account = make_account();
  EXPECT_FALSE(account->status()->has_value());  // reads as no key
  // No StoredKey is cached, so sign_out reads the raw entry and takes its api_key. The revoke is
  // offline, so the key is queued, and the entry is then deleted.
  ASSERT_TRUE(account->sign_out({}));
  EXPECT_FALSE(vault->entry(kKeyEntry));
  EXPECT_EQ(stored_revokes(), std::vector<std::string>{key});
}

TEST_F(AccountTest, SigningOutWhenTheDeleteFailsKeepsTheComputerLinked) {
  auto account = make_account();
  const std::string key = link(*account);
  standin().fault(R"({"route":"link.revoke","kind":"reset"})");
  vault->set_write_fails(true);
  // The revoke fails offline and the key is queued. The delete is then refused outright, not timed
  // out, so sign_out withdraws the key from the list and keeps the cached key.
  auto answer = account->sign_out({});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), keychain_error("the keyring refused the write"));
  vault->set_write_fails(false);
  EXPECT_EQ(account->stored_key()->value().api_key, key);
  EXPECT_TRUE(stored_revokes().empty());
  // The withdrawn key is neither in the stored list nor held in memory.
  EXPECT_TRUE(account->unsaved_revokes().empty());
}

TEST_F(AccountTest, SigningOutWhileNotLinkedSendsNothing) {
  auto account = make_account();
  // No key is found, so there is no revoke request and no revoke list is written. The delete of
  // the absent entry still succeeds.
  ASSERT_TRUE(account->sign_out({}));
  EXPECT_TRUE(standin().log().empty());
  EXPECT_TRUE(vault->entries().empty());
}

TEST(AccountErrors, FromAnswers) {
  auto answer = [](std::uint16_t status, const char* body, std::optional<std::uint64_t> retry = std::nullopt) {
    TransportResponse response;
    response.http_status = status;
    response.retry_after = retry;
    if (body != nullptr) response.body = *records::parse_json(body);
    return account_error_from_response(response);
  };
  auto throttled = [](std::string message, std::uint64_t seconds) {
    return AccountError{AccountError::Kind::throttled, std::move(message), seconds, std::nullopt};
  };
  auto server = [](std::string message, std::optional<std::string> reference = std::nullopt) {
    return AccountError{AccountError::Kind::server, std::move(message), 0, std::move(reference)};
  };
  // A 429 without a Retry-After header waits 60 seconds. An explicit 0 is kept as 0.
  EXPECT_EQ(answer(429, nullptr), throttled("Too many attempts. Try again later.", 60));
  EXPECT_EQ(answer(429, nullptr, 0), throttled("Too many attempts. Try again later.", 0));
  EXPECT_EQ(answer(429, R"({"error":"Slow down"})", 5), throttled("Slow down", 5));
  // A Retry-After of UINT64_MAX is cut to 86'400 seconds, one day. An empty error text is kept as
  // it stands.
  EXPECT_EQ(answer(429, R"({"error":""})", UINT64_MAX), throttled("", 86'400));
  EXPECT_EQ(answer(500, R"({"error":"Broken","reference":"R-1"})"), server("Broken", "R-1"));
  EXPECT_EQ(answer(503, nullptr), server("Quorvallen could not do that right now."));
  // An error or reference that is not a string counts as missing, so the generic message is used
  // and no reference is given.
  EXPECT_EQ(answer(500, R"({"error":7,"reference":8})"), server("Quorvallen could not do that right now."));
  // A 400 carrying an error text becomes a server error with that text, not a separate kind.
  EXPECT_EQ(answer(400, R"({"error":"invalid_grant"})"), server("invalid_grant"));
}

TEST(DeviceName, TrimmedAndCut) {
  EXPECT_EQ(device_name_from("  STUDIO-7 \t"), "STUDIO-7");
  // 150 ASCII characters are cut to the first 100.
  EXPECT_EQ(device_name_from(std::string(150, 'x')), std::string(100, 'x'));
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(device_name_from(accented)->size(), 200u);  // 100 characters of two bytes
  // A name that is empty, or only whitespace once trimmed, gives no name at all.
  EXPECT_EQ(device_name_from("   "), std::nullopt);
  EXPECT_EQ(device_name_from(""), std::nullopt);
  EXPECT_EQ(device_name_from("bad\xff"), std::nullopt);
}

}  // namespace
}  // namespace qw::account::testing
