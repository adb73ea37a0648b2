/*
 * Tests the code that turns a service exchange into a SyncError: authorized_request, which reads
 * the key, sends, and handles 401 and the min-client header before a caller sees the answer;
 * sync_error_from_response and sync_error_from_bad_answer, which choose kind, message, retry wait
 * and reference; check_min_client's version compare; and is_draft_id. Requests go to FakeAccount,
 * which hands out queued answers and records what was sent and which keys were forgotten. Each
 * failure is logged once under the sync target, and the tests compare both the error JSON and
 * those log lines.
 */
#include <gtest/gtest.h>

#include "sync/service_request.h"
#include "sync/tests/fake_account.h"
#include "sync/tests/log_lines.h"

namespace qw::sync {
namespace {

using testing::answer;
using testing::FakeAccount;
using testing::sync_lines;
using Kind = SyncError::Kind;

struct RequestCase {
  const char* name;
  bool keychain_fails;
  bool has_key;
  std::optional<TransportResponse> reply;  // empty: no answer
  std::optional<Kind> kind;                // empty: the answer comes through
  bool key_forgotten;
  std::vector<std::string> log;
};

TEST(AuthorizedRequest, TurnsEveryEarlyFailureIntoOneLoggedError) {
  // A 500 passes through as success, because authorized_request acts only on a missing key, no
  // answer, 401 and the min-client header; the header is checked even on 200 and logged in normal
  // form, so 00.003.000 shows as 0.3.0.
  const std::vector<RequestCase> cases = {
      {"no key", false, false, answer(200), Kind::not_connected, false,
       {"WARN] sync: list drafts failed: not connected"}},
      {"keychain", true, true, answer(200), Kind::keychain, false, {"WARN] sync: list drafts failed: keychain"}},
      {"no answer", false, true, std::nullopt, Kind::offline, false, {"WARN] sync: list drafts failed: no answer"}},
      {"401 forgets the key", false, true, answer(401), Kind::not_connected, true,
       {"WARN] sync: list drafts failed: not connected, HTTP 401"}},
      {"401 asking for a newer client keeps it", false, true, answer(401, "", "9.0.0"), Kind::update_required,
       false, {"WARN] sync: list drafts failed: update required, HTTP 401, server asks for 9.0.0"}},
      {"newer client on a 200", false, true, answer(200, "{}", "00.003.000"), Kind::update_required, false,
       {"WARN] sync: list drafts failed: update required, HTTP 200, server asks for 0.3.0"}},
      {"same client", false, true, answer(200, "{}", "v0.2.6"), std::nullopt, false, {}},
      {"unreadable header", false, true, answer(200, "{}", "latest"), std::nullopt, false, {}},
      {"other statuses pass", false, true, answer(500, "{}"), std::nullopt, false, {}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccount account;
    account.keychain_fails = c.keychain_fails;
    if (!c.has_key) account.key.reset();
    // A queued empty optional makes the account give no answer.
    account.answers.push_back(c.reply);
    log::Capture capture;

    auto result = authorized_request(account, "list drafts", Method::get, "/drafts", nullptr, "0.2.6");

    if (c.kind) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.kind);
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(result->http_status, c.reply->http_status);
    }
    // A request is sent only when a key exists and the keychain reads, and it carries that key.
    const bool sent = c.has_key && !c.keychain_fails;
    ASSERT_EQ(account.sent.size(), sent ? 1u : 0u);
    if (sent) {
      EXPECT_EQ(account.sent[0].key, "key-1");
    }
    // Only the plain 401 forgets a key, and it forgets exactly the key that was sent.
    EXPECT_EQ(account.forgotten, c.key_forgotten ? std::vector<std::string>{"key-1"} : std::vector<std::string>{});
    EXPECT_EQ(sync_lines(capture), c.log);
  }
}

TEST(AuthorizedRequest, ErrorsCarryTheExactSentences) {
  FakeAccount account;
  // The header asks for 1.0.0, above 0.2.6, so the error is update_required and carries the
  // version as minVersion.
  account.answers.push_back(answer(426, "", "1.0.0"));
  auto result = authorized_request(account, "push", Method::put, "/drafts/x/source", nullptr, "0.2.6");
  ASSERT_FALSE(result);
  EXPECT_EQ(records::sync_error_to_json(result.error()),
            R"({"kind":"updateRequired","message":"Update Quorvallen Writer to keep syncing.","minVersion":"1.0.0"})");
}

struct ResponseCase {
  const char* name;
  TransportResponse reply;
  bool not_found_is_missing;
  std::string json;
  std::string log;
};

// not_found_is_missing decides whether 404 means missing or server; a 429 with no wait gets 60 s
// and one of 2^64 - 1 is held to 86400; a reference is kept whole in the error but logged with
// punctuation and spaces removed, and not logged if nothing is left.
TEST(SyncErrorFromResponse, ChoosesTheKindByStatusAndBody) {
  // 400 characters, so the cut to 300 is visible.
  const std::string long_error(400, 'e');
  const std::vector<ResponseCase> cases = {
      {"404 allowed", answer(404), true, R"({"kind":"missing","message":"That draft is no longer on Quorvallen."})",
       "WARN] sync: get draft failed: draft not found, HTTP 404"},
      {"404 not allowed", answer(404, R"({"error":"gone"})"), false,
       R"({"kind":"server","message":"gone","reference":null})", "WARN] sync: get draft failed: server error, HTTP 404"},
      {"413", answer(413), true, R"({"kind":"tooLarge","message":"This script is too large to sync."})",
       "WARN] sync: get draft failed: too large, HTTP 413"},
      {"429 without a wait", answer(429), true,
       R"({"kind":"throttled","message":"Quorvallen is busy. Syncing will try again shortly.","retryAfter":60})",
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 60 s"},
      {"429 with a wait", answer(429, "", std::nullopt, 5), true,
       R"({"kind":"throttled","message":"Quorvallen is busy. Syncing will try again shortly.","retryAfter":5})",
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 5 s"},
      {"429 with a huge wait is held to a day", answer(429, "", std::nullopt, 18446744073709551615ull), true,
       R"({"kind":"throttled","message":"Quorvallen is busy. Syncing will try again shortly.","retryAfter":86400})",
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 86400 s"},
      {"500 with a reference", answer(500, R"({"error":"boom","reference":"a b/c!"})"), true,
       R"({"kind":"server","message":"boom","reference":"a b/c!"})",
       "WARN] sync: get draft failed: server error, HTTP 500, reference abc"},
      {"reference of punctuation only", answer(500, R"({"reference":"!!"})"), true,
       R"({"kind":"server","message":"Quorvallen could not do that right now.","reference":"!!"})",
       "WARN] sync: get draft failed: server error, HTTP 500"},
      {"long error cut to 300", answer(500, R"({"error":")" + long_error + R"("})"), true,
       R"({"kind":"server","message":")" + std::string(300, 'e') + R"(","reference":null})",
       "WARN] sync: get draft failed: server error, HTTP 500"},
      {"error that is a number", answer(400, R"({"error":7})"), true,
       R"({"kind":"server","message":"Quorvallen could not do that right now.","reference":null})",
       "WARN] sync: get draft failed: server error, HTTP 400"},
      {"empty error", answer(400, R"({"error":""})"), true, R"({"kind":"server","message":"","reference":null})",
       "WARN] sync: get draft failed: server error, HTTP 400"},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    log::Capture capture;
    const SyncError error = sync_error_from_response("get draft", c.reply, c.not_found_is_missing);
    EXPECT_EQ(records::sync_error_to_json(error), c.json);
    EXPECT_EQ(sync_lines(capture), std::vector<std::string>{c.log});
  }
}

// 301 two-byte characters: the cut keeps 300 characters, 600 bytes, and never splits one.
TEST(SyncErrorFromResponse, CutsAtCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 301; ++i) text += "\xC3\xA9";  // é
  const SyncError error = sync_error_from_response("push", answer(500, R"({"error":")" + text + R"("})"), true);
  EXPECT_EQ(error.message, text.substr(0, 600));
}

TEST(BadAnswer, IsOfflineWithoutTheServiceHeaderAndServerWithIt) {
  FakeAccount account;
  // A body that is not JSON is offline without the service's header and server with it.
  EXPECT_EQ(sync_error_from_bad_answer(answer(200, "<html>")).kind, Kind::offline);
  const SyncError understood = sync_error_from_bad_answer(answer(200, "<html>", "0.2.6"));
  EXPECT_EQ(records::sync_error_to_json(understood),
            R"({"kind":"server","message":"Quorvallen answered in a way this version does not understand.","reference":null})");
}

// Only three dot-separated numbers are read: leading v's, surrounding spaces and a suffix after -
// or + are dropped and leading zeros removed, so vV2.10.0-rc1 reads as 2.10.0; a version at or
// below 0.2.6 asks nothing, and two or four parts, empty, negative or overflowing numbers are
// unreadable.
TEST(MinClient, ComparesThreeNumbers) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"0.2.6", std::nullopt},    {"v0.2.6", std::nullopt}, {"0.2.6-beta", std::nullopt},
      {"0.2.5", std::nullopt},    {"0.2.7", "0.2.7"},       {"0.3.0", "0.3.0"},
      {"1.0.0", "1.0.0"},         {"0.3", std::nullopt},    {"0.3.0.1", std::nullopt},
      {"latest", std::nullopt},   {"", std::nullopt},       {std::nullopt, std::nullopt},
      {"00.003.000", "0.3.0"},    {"vV2.10.0-rc1", "2.10.0"}, {" 1.0.0+build7 ", "1.0.0"},
      {"18446744073709551616.0.0", std::nullopt}, {"1..0", std::nullopt}, {"1.-0.0", std::nullopt},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(header.value_or("(none)"));
    EXPECT_EQ(check_min_client(header, "0.2.6"), expected);
  }
  // When the app's own version cannot be read, no header demands an update.
  EXPECT_EQ(check_min_client("9.0.0", "unknown"), std::nullopt);
}

// Hex groups of 8, 4, 4, 4 and 12 characters in either case; a wrong length, braces, a moved
// hyphen, a non-hex letter or path text are all rejected.
TEST(DraftId, IsFourHyphensAmongHexDigits) {
  EXPECT_TRUE(is_draft_id("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(is_draft_id("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  for (const char* bad : {"0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950ee",
                          "{f8fad5b-d9cb-469f-a165-70867728950}", "0f8fad5bd-9cb-469f-a165-70867728950e",
                          "0f8fad5b-d9cb-469f-a165-70867728950g", "../../../../../../../../../../../me"}) {
    EXPECT_FALSE(is_draft_id(bad)) << bad;
  }
}

}  // namespace
}  // namespace qw::sync
