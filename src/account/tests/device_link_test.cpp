// The device-code link over the stand-in service and a fake vault.

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <map>
#include <thread>

#include "account/account_errors.h"
#include "account/device_link.h"
#include "records/json_writer.h"
#include "account_fixture.h"

namespace qw::account::testing {
namespace {

using records::AccountError;
using records::ConnectPoll;
using qw::testing::ControlJson;

// Flattens a poll result into one comparable string. An error becomes error:kind:message, a state
// becomes its name, and any alternative other than the four named states falls through to
// "expired".
std::string poll_state(const AccountResult<ConnectPoll>& poll) {
  if (!poll) return std::string("error:") + std::string(records::kind_name(poll.error().kind)) + ":" + poll.error().message;
  return std::visit(
      [](const auto& state) -> std::string {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, records::PollPending>) return "pending";
        if constexpr (std::is_same_v<T, records::PollSlowDown>) return "slowDown";
        if constexpr (std::is_same_v<T, records::PollConnected>) return "connected";
        if constexpr (std::is_same_v<T, records::PollDenied>) return "denied";
        return "expired";
      },
      *poll);
}

// Eight capitals, with one optional hyphen after the fourth. ABCDEFGH and a trailing Y fail, so
// not every capital letter is allowed.
TEST(LinkPage, TheUserCodeRule) {
  const struct {
    const char* code;
    bool passes;
  } cases[] = {
      {"BCDF-GHJK", true}, {"BCDFGHJK", true},   {"bcdfghjk", false}, {"ABCDEFGH", false},
      {"BCD-FGHJK", false}, {"BCDFGHJKL", false}, {"BCDF-GHJ", false}, {"BCDF-GHJY", false},
      {"BCDFGHJ1", false}, {"", false},
  };
  for (const auto& c : cases) {
    auto url = link_page_url("https://quorvallen.com", c.code);
    EXPECT_EQ(url.has_value(), c.passes) << c.code;
    if (url) {
      // A code that passes is put into the link unchanged, hyphen included.
      EXPECT_EQ(*url, std::string("https://quorvallen.com/link?code=") + c.code);
    }
  }
}

TEST_F(AccountTest, StartSendsThisComputerAndAnswersTheCodes) {
  auto account = make_account();
  std::string opened_url;
  // The opener receives the complete link, code included. Returning Ok is what sets
  // started->opened.
  auto started = account->connect_start({}, [&](const std::string& url) -> qw::Expected<qw::Ok, std::string> {
    opened_url = url;
    return qw::Ok{};
  });
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->opened);
  EXPECT_EQ(started->verification_uri, standin().url() + "/link");
  EXPECT_EQ(started->verification_uri_complete, standin().url() + "/link?code=" + started->user_code);
  EXPECT_EQ(opened_url, started->verification_uri_complete);
  EXPECT_EQ(started->expires_in, 600u);
  EXPECT_EQ(started->interval, 5u);
  const ControlJson log = standin().log();
  ASSERT_EQ(log.size(), 1u);
  // The members come out sorted by name, not in DeviceInfo's order. Their values are the ones
  // make_account set.
  EXPECT_EQ(log[0]["body"], R"({"app_version":"0.2.6","device_name":"Studio","platform":"linux"})");
  // The start is sent without any key.
  EXPECT_FALSE(log[0]["headers"].contains("authorization"));
  EXPECT_FALSE(vault->entry(kCheckEntry));  // the probe left nothing behind
}

TEST_F(AccountTest, StartReadsTheServicesAnswerStrictly) {
  const std::string good_code = "BCDF-GHJK";
  // The good answer with one member's value written differently.
  auto body = [&](const std::string& key = "", const std::string& value = "") {
    std::map<std::string, std::string> reply = {
        {"device_code", R"("dc")"}, {"user_code", '"' + good_code + '"'}, {"expires_in", "600"}, {"interval", "5"}};
    if (!key.empty()) reply[key] = value;
    std::string text;
    for (const auto& [name, written] : reply) text += (text.empty() ? "{\"" : ",\"") + name + "\":" + written;
    return text + "}";
  };
  const struct {
    std::string reply;  // the answer's text
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expires_and_interval;  // none: unreadable
  } cases[] = {
      {body(), std::pair<std::uint64_t, std::uint64_t>{600, 5}},
      {body("interval", "0"), std::pair<std::uint64_t, std::uint64_t>{600, 1}},
      {body("interval", "900"), std::pair<std::uint64_t, std::uint64_t>{600, 600}},
      {body("device_code", R"("")"), std::pair<std::uint64_t, std::uint64_t>{600, 5}},
      {R"({"device_code":"dc","user_code":"BCDF-GHJK","expires_in":600.0,"interval":5})", std::nullopt},
      {R"({"device_code":"dc","user_code":"BCDF-GHJK","expires_in":6e2,"interval":5})", std::nullopt},
      {body("expires_in", R"("600")"), std::nullopt},
      {body("expires_in", "-1"), std::nullopt},
      {body("user_code", R"("bcdf-ghjk")"), std::nullopt},
      {body("device_code", "null"), std::nullopt},
  };
  auto account = make_account();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // This makes the next link.start answer 200 with exactly the case's text, once.
    standin().fault(R"({"route":"link.start","kind":"status","status":200,"contentType":"application/json",)"
                    R"("count":1,"text":)" + records::text_to_json(c.reply) + "}");
    auto started = account->connect_start({}, {});
    if (c.expires_and_interval) {
      ASSERT_TRUE(started);
      EXPECT_EQ(started->expires_in, c.expires_and_interval->first);
      EXPECT_EQ(started->interval, c.expires_and_interval->second);
    } else {
      ASSERT_FALSE(started);
      // Numbers written as 600.0 or 6e2, a quoted number, a negative value, a lowercase code and a
      // null device_code are all refused. An interval of 0 reads as 1, and 900 reads as 600.
      EXPECT_EQ(started.error(), unreadable_answer_error());
    }
  }
}

TEST_F(AccountTest, StartFailsOnAKeychainThatCannotBeWrittenBeforeAskingTheService) {
  vault->set_write_fails(true);
  // The start probes the keyring with a write before anything else. When the write is refused, it
  // returns without sending any request to the service.
  auto started = make_account()->connect_start({}, {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), keychain_error("the keyring refused the write"));
  EXPECT_TRUE(standin().log().empty());
}

TEST_F(AccountTest, ABrowserThatWillNotOpenIsNoFailureOfTheStartButOfOpenLink) {
  auto account = make_account();
  auto refuse = [](const std::string&) -> qw::Expected<qw::Ok, std::string> { return qw::unexpected(std::string("no")); };
  // With no link pending, open_link does nothing and reports success, even though the opener would
  // refuse.
  EXPECT_TRUE(account->open_link(refuse));  // no pending link: nothing happens
  auto started = account->connect_start({}, refuse);
  ASSERT_TRUE(started);
  // The refused opener only clears opened. The start itself succeeds and still answers the code.
  EXPECT_FALSE(started->opened);
  EXPECT_FALSE(started->user_code.empty());
  auto reopened = account->open_link(refuse);
  ASSERT_FALSE(reopened);
  // Strips the scheme from the service URL. The error names the site by its bare host, which is
  // how the user is told to type it.
  const std::string host = standin().url().substr(std::string("http://").size());
  EXPECT_EQ(reopened.error(), browser_error(host));
  EXPECT_EQ(reopened.error().message, "Couldn't open your browser. Go to " + host + "/link and type the code.");
}

TEST_F(AccountTest, EachPollAnswer) {
  const struct {
    const char* name;
    std::function<void()> before;  // what the service does meanwhile
    std::string state;
    bool link_stays;
  } cases[] = {
      {"pending", [] {}, "pending", true},
      {"slow down", [] { standin().settle_link("slowDown"); }, "slowDown", true},
      {"denied", [] { standin().settle_link("deny"); }, "denied", false},
      {"expired", [] { standin().settle_link("expire"); }, "expired", false},
      {"approved", [] { standin().settle_link("approve"); }, "connected", false},
      {"approved, min client above ours", [] {
         standin().settle_link("approve");
         // A minimum client above this version still leaves the poll connected.
         standin().fault(R"({"route":"link.poll","kind":"minClient","value":"9.0.0","count":1})");
       }, "connected", false},
      {"throttled", [] {
         // A throttled poll is an error, but the link stays pending so it can be polled again.
         standin().fault(R"({"route":"link.poll","kind":"throttle","retryAfter":"30","count":1})");
       }, "error:throttled:Too many requests.", true},
      {"refused", [] { standin().fault(R"({"route":"link.poll","kind":"unauthorized","count":1})"); },
       "error:server:Unknown key.", true},
      {"unknown code", [] {
         standin().fault(R"({"route":"link.poll","kind":"status","status":400,"body":{"error":"invalid_grant"},"count":1})");
       }, "error:server:invalid_grant", true},
      {"unreadable key", [] {
         standin().fault(R"({"route":"link.poll","kind":"status","status":200,)"
                         R"("body":{"api_key":"abc","user":{"id":"u","email":null}},"count":1})");
       }, "error:server:Quorvallen answered in a way this version does not understand.", true},
      {"offline", [] { standin().fault(R"({"route":"link.poll","kind":"reset"})"); },
       "error:offline", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh service and vault, so faults and links from earlier cases cannot leak
    // in.
    standin().reset();
    vault = std::make_shared<FakeVault>();
    auto account = make_account();
    ASSERT_TRUE(account->connect_start({}, {}));
    c.before();
    const std::string state = poll_state(account->connect_poll());
    // starts_with is used because, for offline, only the kind is compared and the message is not.
    EXPECT_TRUE(state.starts_with(c.state)) << state;
    // The link stays pending for pending, slow-down and every error. It ends on denied, expired
    // and connected.
    EXPECT_EQ(account->has_pending_link(), c.link_stays);
    if (c.state == "connected") {
      const auto key = account->stored_key();
      ASSERT_TRUE(key && *key);
      EXPECT_TRUE((*key)->confirmed);  // confirmed right after linking
      // The vault entry equals the serialized cached key, confirmed flag included.
      EXPECT_EQ(*vault->entry(kKeyEntry), records::stored_key_to_json(**key));
    }
  }
}

TEST_F(AccountTest, ThrottledPollCarriesTheWaitCutToADay) {
  auto account = make_account();
  ASSERT_TRUE(account->connect_start({}, {}));
  standin().fault(R"({"route":"link.poll","kind":"throttle","retryAfter":"99999999","count":1})");
  auto poll = account->connect_poll();
  ASSERT_FALSE(poll);
  // A Retry-After of 99999999 seconds is cut to 86'400, one day.
  EXPECT_EQ(poll.error().retry_after, 86'400u);
}

TEST_F(AccountTest, APollAtTheDeadlineExpiresWithoutAsking) {
  auto account = make_account();
  auto started = account->connect_start({}, {});
  ASSERT_TRUE(started);
  // The clock counts in the same units as expires_in. At expires_in − 1 after the start, for
  // example 599 of 600, the poll still asks the service.
  clock += started->expires_in - 1;
  EXPECT_EQ(poll_state(account->connect_poll()), "pending");
  clock += 1;
  standin().clear_log();
  // Exactly at the deadline, the poll answers expired on its own. The empty log shows no request
  // was sent.
  EXPECT_EQ(poll_state(account->connect_poll()), "expired");
  EXPECT_TRUE(standin().log().empty());
  EXPECT_FALSE(account->has_pending_link());
}

TEST_F(AccountTest, CancelWaitsForARunningPollThenNothingIsPending) {
  auto account = make_account();
  ASSERT_TRUE(account->connect_start({}, {}));
  standin().settle_link("approve");
  standin().fault(R"({"route":"link.poll","kind":"delay","ms":800,"count":1})");
  auto poll = std::async(std::launch::async, [&] { return account->connect_poll(); });
  while (requests_to("link.poll") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // connect_cancel blocks until the 800 ms delayed poll has returned.
  auto cancelled = account->connect_cancel();
  // The poll finished the link while the cancel waited: the cancel reports the account.
  ASSERT_TRUE(cancelled);
  ASSERT_TRUE(cancelled->has_value());
  EXPECT_EQ((*cancelled)->user_id, "user-1");
  EXPECT_EQ(poll_state(poll.get()), "connected");
  // Nothing is pending after the cancel, so a further poll reads as expired.
  EXPECT_EQ(poll_state(account->connect_poll()), "expired");
}

TEST_F(AccountTest, ALaterStartOvertakesOneStillWaitingForTheService) {
  auto account = make_account();
  standin().fault(R"({"route":"link.start","kind":"delay","ms":800,"count":1})");
  auto first = std::async(std::launch::async, [&] { return account->connect_start({}, {}); });
  while (requests_to("link.start") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto second = account->connect_start({}, {});
  ASSERT_TRUE(second);
  auto overtaken = first.get();
  ASSERT_FALSE(overtaken);
  // The first start, still waiting for its delayed answer, is overtaken and ends as cancelled.
  EXPECT_EQ(overtaken.error(), cancelled_error());
  // Approves by the second start's code, so a connected poll shows that the second link is the
  // pending one.
  standin().control("POST", "/link", R"({"action":"approve","userCode":)" + records::text_to_json(second->user_code) + "}");
  EXPECT_EQ(poll_state(account->connect_poll()), "connected");
}

TEST_F(AccountTest, ACancelBeforeTheServiceAnswersLeavesNoLink) {
  auto account = make_account();
  standin().fault(R"({"route":"link.start","kind":"delay","ms":800,"count":1})");
  auto start = std::async(std::launch::async, [&] { return account->connect_start({}, {}); });
  while (requests_to("link.start") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto cancelled = account->connect_cancel();
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  // The cancelled start leaves no link, so there is no account for the cancel to report.
  EXPECT_EQ(start.get().error(), cancelled_error());
  EXPECT_FALSE(account->has_pending_link());
}

TEST_F(AccountTest, ANewKeyThatCannotBeSavedIsRevokedAtOnceOrQueued) {
  for (const bool service_fails : {false, true}) {
    SCOPED_TRACE(service_fails ? "revoke answered 500" : "revoked");
    standin().reset();
    vault = std::make_shared<FakeVault>();
    auto account = make_account();
    ASSERT_TRUE(account->connect_start({}, {}));
    standin().settle_link("approve");
    // Set after the start, so only the writes made while polling are refused: the new key's save
    // and the revoke list.
    vault->set_write_fails(true);
    if (service_fails) standin().fault(R"({"route":"link.revoke","kind":"server"})");
    auto poll = account->connect_poll();
    ASSERT_FALSE(poll);
    EXPECT_EQ(poll.error(), keychain_error("the keyring refused the write"));
    EXPECT_FALSE(account->has_pending_link());
    // keys()[0] is the only key issued since the reset, the one this poll received.
    const std::string issued = standin().keys()[0]["key"].text();
    EXPECT_EQ(revoked_on_service(issued), !service_fails);
    vault->set_write_fails(false);
    account->queue_revoke("qwk_later");  // writes the list held in memory
    const std::vector<std::string> expected =
        service_fails ? std::vector<std::string>{issued, "qwk_later"} : std::vector<std::string>{"qwk_later"};
    EXPECT_EQ(stored_revokes(), expected);
  }
}

// What the keyring finally holds and what the service has revoked agree, whichever way the write
// of a new key goes wrong. Each case replaces a stored key (or none) with a new one.
class KeyWriteGoneWrong : public AccountTest {
 protected:
  // Links once more, with the keyring doing `trouble` to the new key's write; answers the poll.
  AccountResult<ConnectPoll> link_again(Account& account, const std::function<void()>& trouble) {
    EXPECT_TRUE(account.connect_start({}, {}));
    standin().settle_link("approve");
    // trouble runs after approval but before the poll, so it acts on the save of the new key.
    trouble();
    return account.connect_poll();
  }
  std::string newest_key() {
    const auto keys = standin().keys();
    // The last entry of keys() is the most recently issued key, the one link_again just received.
    return keys[keys.size() - 1]["key"].text();
  }
};

TEST_F(KeyWriteGoneWrong, AWriteLandingAfterTheLimitIsTakenBackAndTheNewKeyRevokedOnlyThen) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a stored key" : "the first key");
    standin().reset();
    vault = std::make_shared<FakeVault>();
    auto account = make_account(std::chrono::milliseconds(200));
    const std::optional<std::string> before = replacing ? std::optional(link(*account)) : std::nullopt;
    std::optional<HeldWrite> held;
    auto poll = link_again(*account, [&] { held.emplace(*vault, kKeyEntry); });
    ASSERT_FALSE(poll);
    EXPECT_EQ(poll.error(), keychain_error(KeychainJobs::timeout_message()));
    const std::string fresh = newest_key();
    // reached() shows the write got to the keyring within the limit, so it may still land after
    // the poll has returned.
    ASSERT_TRUE(held->reached());
    // The keyring may still store it: not revoked yet.
    EXPECT_FALSE(revoked_on_service(fresh));
    // Once the write lands, the account puts the previous state back, either restoring before or
    // removing the entry. Only then is fresh revoked.
    held->land();
    ASSERT_TRUE(eventually([&] { return revoked_on_service(fresh); }));
    EXPECT_EQ(key_in_keyring(), before);
    if (before) {
      EXPECT_FALSE(revoked_on_service(*before));
    }
    ASSERT_TRUE(eventually([&] { return std::ranges::count(stored_revokes(), fresh) == 0; }));
    // This run and the next start agree with the keyring.
    auto status = account->status();
    ASSERT_TRUE(status);
    // status shows a key only in the case that stored one before.
    EXPECT_EQ(status->has_value(), replacing);
    held.reset();
    auto next = make_account();
    next->revoke_pending();
    if (before) {
      EXPECT_FALSE(revoked_on_service(*before));
      EXPECT_EQ(next->stored_key()->value().api_key, *before);
    }
  }
}

TEST_F(KeyWriteGoneWrong, AKeyringThatRefusesTheWriteKeepsTheKeyItHeldUnrevoked) {
  auto account = make_account();
  const std::string before = link(*account);
  auto poll = link_again(*account, [&] { vault->set_refused_entry(std::string(kKeyEntry)); });
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error(), keychain_error("the keyring refused the write"));
  vault->set_refused_entry(std::nullopt);
  // A write refused outright cannot land later, so the new key is revoked at once and never
  // queued.
  EXPECT_TRUE(revoked_on_service(newest_key()));
  EXPECT_EQ(key_in_keyring(), before);
  EXPECT_EQ(account->stored_key()->value().api_key, before);
  EXPECT_TRUE(stored_revokes().empty());
  make_account()->revoke_pending();
  EXPECT_FALSE(revoked_on_service(before));
}

TEST_F(KeyWriteGoneWrong, WhenTheLateWriteCannotBeTakenBackTheNewKeyIsTheAccountsAndTheOldOneGoes) {
  auto account = make_account(std::chrono::milliseconds(200));
  const std::string before = link(*account);
  std::optional<HeldWrite> held;
  auto poll = link_again(*account, [&] { held.emplace(*vault, kKeyEntry); });
  ASSERT_FALSE(poll);
  const std::string fresh = newest_key();
  // The held write lands; putting the old key back is refused.
  vault->set_refused_entry(std::string(kKeyEntry));
  held->land();
  // The old key could not be put back, so the new key stays the account's, and the old key, now
  // replaced, is revoked instead.
  ASSERT_TRUE(eventually([&] { return revoked_on_service(before); }));
  vault->set_refused_entry(std::nullopt);
  EXPECT_EQ(key_in_keyring(), fresh);
  EXPECT_FALSE(revoked_on_service(fresh));
  EXPECT_EQ(account->stored_key()->value().api_key, fresh);
  held.reset();
  make_account()->revoke_pending();
  EXPECT_FALSE(revoked_on_service(fresh));
}

TEST_F(AccountTest, ANewLinkQueuesTheKeyItReplaces) {
  auto account = make_account();
  const std::string first = link(*account);
  const std::string second = link(*account);
  ASSERT_NE(first, second);
  EXPECT_EQ(account->stored_key()->value().api_key, second);
  // Queued before the new key was saved; the next start (or link) revokes it.
  EXPECT_TRUE(stored_revokes() == std::vector<std::string>{first} || revoked_on_service(first));
  make_account()->revoke_pending();
  // The second link queued the first key before saving the second, so the next start revokes only
  // the first.
  EXPECT_TRUE(revoked_on_service(first));
  EXPECT_FALSE(revoked_on_service(second));
}

}  // namespace
}  // namespace qw::account::testing
