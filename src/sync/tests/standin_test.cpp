// The sync commands through the real transport against the stand-in service and its fault switches.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "account/account.h"
#include "account/http_transport.h"
#include "account/tests/account_fixture.h"
#include "log/log.h"
#include "standin_process.h"
#include "sync/account_service.h"
#include "sync/drafts.h"
#include "sync/editing_sessions.h"
#include "records/json_writer.h"
#include "sync/tests/log_lines.h"

namespace qw::sync {
namespace {

using qw::testing::ControlJson;
using testing::sync_lines;
using Kind = SyncError::Kind;

// The account fixture's stand-in and fake vault, with a stored key.
class SyncStandinTest : public account::testing::AccountTest {
 protected:
  // vault_ starts as the fixture's vault, so a test can swap in another one that later account()
  // calls will use; every test then begins with a stored key.
  void SetUp() override {
    AccountTest::SetUp();
    vault_ = vault;
    store_new_key();
  }

  // A key the service knows, stored as the device link would have stored it.
  std::string store_new_key() {
    // The key is issued by the test service, so requests made with it are accepted until a fault
    // says otherwise.
    const std::string key = standin().issue_key();
    vault_->put(account::kKeyEntry,
                records::stored_key_to_json(records::StoredKey{key, records::AccountUser{"user-1", std::nullopt}, true}));
    return key;
  }

  // Empty when there is no entry or it no longer parses, which lets a test see whether a failure
  // forgot the key.
  std::optional<std::string> key_in_vault() {
    auto text = vault_->entry(account::kKeyEntry);
    if (!text) return std::nullopt;
    auto key = records::stored_key_from_json(*text);
    return key ? std::optional(key->api_key) : std::nullopt;
  }

  // The account over the stand-in and the vault; `limit` bounds each request.
  std::shared_ptr<AccountService> account(std::chrono::milliseconds limit = std::chrono::milliseconds(20'000)) {
    // A new transport per call with the given per-request limit; tests that need a quick timeout
    // pass less than the 20 s default.
    auto transport = account::HttpTransport::create(standin().url(), account::TransportLimits{limit});
    EXPECT_TRUE(transport.has_value());
    account::AccountOptions options;
    options.device = account::DeviceInfo{std::string("Studio"), "linux", "0.2.6"};
    // The service keeps its account alive: a leave that outlasts its wait may still be using it.
    struct Held {
      // account must be built before service, which is constructed from it; the aliasing
      // shared_ptr below keeps the whole Held, and with it the account, alive for as long as the
      // returned service pointer is held.
      account::Account account;
      AccountService service{account};
      Held(std::shared_ptr<account::Transport> transport, std::shared_ptr<account::Vault> vault, std::string base,
           account::AccountOptions options)
          : account(std::move(transport), std::move(vault), std::move(base), std::move(options)) {}
    };
    auto held = std::make_shared<Held>(*transport, vault_, standin().url(), options);
    return std::shared_ptr<AccountService>(held, &held->service);
  }

  // Creates the draft through the service's control route, not the sync commands; text_to_json
  // escapes the source for the request body.
  ControlJson new_draft(const std::string& text) {
    return standin().control("POST", "/drafts", R"({"title":"Pilot","fountain_source":)" + records::text_to_json(text) + "}");
  }

  // Used by account() and key_in_vault; replacing it affects only accounts made afterwards.
  std::shared_ptr<account::testing::FakeVault> vault_;
};

// One row per fault the service is told to inject on the get-draft route, with the expected kind,
// the single log line, whether the key survives, and any retry wait and reference.
struct FaultCase {
  const char* name;
  const char* fault;          // the fault's own members; null: none
  std::optional<Kind> kind;   // empty: success
  std::string log;            // the one warning line, if any
  bool key_kept = true;
  std::optional<std::uint64_t> retry_after{};
  std::optional<std::string> reference{};
};

TEST_F(SyncStandinTest, FaultSwitchesBecomeTheirSyncErrors) {
  // From the rows: a retry wait of 99999999999 is held to 86400 s and an unreadable one becomes 60
  // s; a non-JSON body counts as server when the answer carries the service's min-client header
  // and as offline when it does not.
  const std::vector<FaultCase> cases = {
      {"unauthorized", R"("kind":"unauthorized")", Kind::not_connected,
       "WARN] sync: get draft failed: not connected, HTTP 401", false},
      {"401 asking for a newer client",
       R"("kind":"status","status":401,"body":{},"headers":{"x-quorvallen-min-client":"9.0.0"})",
       Kind::update_required, "WARN] sync: get draft failed: update required, HTTP 401, server asks for 9.0.0"},
      {"not found", R"("kind":"notFound")", Kind::missing, "WARN] sync: get draft failed: draft not found, HTTP 404"},
      {"too large", R"("kind":"tooLarge")", Kind::too_large, "WARN] sync: get draft failed: too large, HTTP 413"},
      {"throttled", R"("kind":"throttle","retryAfter":"5")", Kind::throttled,
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 5 s", true, 5},
      {"throttled for years", R"("kind":"throttle","retryAfter":"99999999999")", Kind::throttled,
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 86400 s", true, 86'400},
      {"throttled unreadably", R"("kind":"throttle","retryAfter":"soon")", Kind::throttled,
       "WARN] sync: get draft failed: throttled, HTTP 429, retry after 60 s", true, 60},
      {"server", R"("kind":"server","reference":"AB12-x")", Kind::server,
       "WARN] sync: get draft failed: server error, HTTP 500, reference AB12-x", true, std::nullopt, "AB12-x"},
      {"not JSON with the service's header", R"("kind":"nonJson")", Kind::server,
       "WARN] sync: get draft failed: server error, HTTP 200"},
      {"not JSON without it", R"("kind":"nonJson","minClient":false)", Kind::offline,
       "WARN] sync: get draft failed: no answer, HTTP 200"},
      {"reset", R"("kind":"reset")", Kind::offline, "WARN] sync: get draft failed: no answer"},
      // Answers that go elsewhere, unfold or lie about their length: told as any failure.
      {"a redirect to another host", R"("kind":"redirect","status":302,"location":"http://127.0.0.2:9/api/v1/me")",
       Kind::server, "WARN] sync: get draft failed: server error, HTTP 302"},
      {"1 GiB of zeros in a gzip transfer coding", R"("kind":"encodedBomb","megabytes":1024)", Kind::offline,
       "WARN] sync: get draft failed: no answer, HTTP 200"},
      {"a length shorter than the body", R"("kind":"lyingLength","by":-2)", Kind::server,
       "WARN] sync: get draft failed: server error, HTTP 200"},
      {"a length longer than the body", R"("kind":"lyingLength","by":2)", Kind::server,
       "WARN] sync: get draft failed: server error, HTTP 200"},
      {"no fault", nullptr, std::nullopt, ""},
  };
  // One draft serves every row, since the faults change only the answer.
  const std::string id = new_draft("TEXT")["id"].text();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh key and service per row, so a row that forgets its key cannot affect the next, and
    // key_in_vault() == key shows whether this row kept it.
    const std::string key = store_new_key();
    auto service = account();
    standin().clear_faults();
    // The fault is the route member followed by the row's own members, for example
    // {"route":"drafts.get","kind":"reset"}.
    if (c.fault) standin().fault(std::string(R"({"route":"drafts.get",)") + c.fault + "}");
    log::Capture capture;

    auto draft = get_draft(*service, {id});

    if (c.kind) {
      ASSERT_FALSE(draft);
      EXPECT_EQ(draft.error().kind, *c.kind);
      // Rows without a retry wait expect 0.
      EXPECT_EQ(draft.error().retry_after, c.retry_after.value_or(0));
      EXPECT_EQ(draft.error().reference, c.reference);
      EXPECT_EQ(sync_lines(capture), std::vector<std::string>{c.log});
    } else {
      ASSERT_TRUE(draft);
      EXPECT_EQ(draft->fountain_source, "TEXT");
      EXPECT_TRUE(sync_lines(capture).empty());
    }
    // Only the plain 401 row forgets the key; a 401 asking for a newer client keeps it.
    EXPECT_EQ(key_in_vault() == key, c.key_kept);
  }
}

// A failing keychain gives keychain and an empty vault gives not_connected; neither sends
// anything, as the empty service log shows.
TEST_F(SyncStandinTest, NoKeyOrNoKeychainSendsNothingAndAStalledServiceIsOffline) {
  vault_->set_read_fails(true);
  standin().clear_log();
  auto locked = list_drafts(*account());
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().kind, Kind::keychain);
  vault_->set_read_fails(false);
  vault_ = std::make_shared<account::testing::FakeVault>();
  auto listed = list_drafts(*account());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, Kind::not_connected);
  EXPECT_TRUE(standin().log().empty());

  store_new_key();
  // The service holds back the status, and the 300 ms request limit turns that into offline.
  standin().fault(R"({"route":"drafts.list","kind":"stallBeforeStatus"})");
  auto stalled = list_drafts(*account(std::chrono::milliseconds(300)));
  // Frees the held request on the service side.
  standin().release();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, Kind::offline);
}

TEST_F(SyncStandinTest, PushStoresOrAnswersTheServicesDraft) {
  auto service = account();
  // The title comes back trimmed.
  auto created = create_draft(*service, {records::NewDraft{"  Pilot  ", "FIRST"}});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->title, "Pilot");
  const std::string id = created->id;

  // Pushing from the latest updated_at stores the text and returns a new updated_at.
  auto stored = push_draft(*service, {{id, "SECOND", created->updated_at, std::nullopt}});
  ASSERT_TRUE(stored);
  const std::string second_at = std::get<records::PushStored>(*stored).draft.updated_at;
  EXPECT_NE(second_at, created->updated_at);

  // Another device changes the draft twice; a push from the old base is a conflict with the latest.
  standin().control("POST", "/drafts/" + id + "/edit", R"({"fountain_source":"THEIRS 1"})");
  standin().control("POST", "/drafts/" + id + "/edit", R"({"fountain_source":"THEIRS 2"})");
  // Both edits moved the draft past second_at, so this push conflicts, and the conflict carries
  // the latest text rather than the first edit.
  auto conflict = push_draft(*service, {{id, "MINE", second_at, std::nullopt}});
  ASSERT_TRUE(conflict);
  const records::Draft theirs = std::get<records::PushConflict>(*conflict).draft;
  EXPECT_EQ(theirs.fountain_source, "THEIRS 2");

  // Keeping this computer's text replaces theirs and leaves it in the draft's history.
  auto kept = push_draft(*service, {{id, "MINE", theirs.updated_at, true}});
  ASSERT_TRUE(kept);
  ASSERT_TRUE(std::holds_alternative<records::PushStored>(*kept));
  const ControlJson history = standin().control("GET", "/drafts/" + id)["history"];
  ASSERT_FALSE(history.empty());
  const ControlJson last = history[history.size() - 1];
  EXPECT_EQ(last["fountain_source"], "THEIRS 2");
  EXPECT_TRUE(last["snapshot_replaced"].flag());
  auto now = get_draft(*service, {id});
  ASSERT_TRUE(now);
  EXPECT_EQ(now->fountain_source, "MINE");
  auto listed = list_drafts(*service);
  ASSERT_TRUE(listed);
  // Pushes update the draft in place, so only one draft is listed.
  EXPECT_EQ(listed->size(), 1u);
}

TEST_F(SyncStandinTest, SessionsCheckInTakeOverAndLeave) {
  auto service = account();
  SessionRegistry registry;
  const std::string id = new_draft("TEXT")["id"].text();
  standin().control("POST", "/drafts/" + id + "/session",
                    R"({"device":{"id":"tablet","label":"Tablet","kind":"tablet"},"wants_edit":true,"take_over":false})");

  // Wanting to edit without taking over reports the tablet's lock as not mine, under the tablet's
  // label, and lists one other session.
  auto watching = session_check_in(*service, registry, {id, true, false});
  ASSERT_TRUE(watching && *watching);
  ASSERT_TRUE((*watching)->lock);
  EXPECT_FALSE((*watching)->lock->mine);
  EXPECT_EQ((*watching)->lock->label, "Tablet");
  EXPECT_EQ((*watching)->others.size(), 1u);

  auto taken = session_check_in(*service, registry, {id, true, true});
  ASSERT_TRUE(taken && *taken && (*taken)->lock);
  EXPECT_TRUE((*taken)->lock->mine);
  // The registry holds one entry per draft checked into, so two check-ins on one id count once.
  EXPECT_EQ(registry.size(), 1u);

  // Clearing the log first leaves only the leave request to inspect.
  standin().clear_log();
  ASSERT_TRUE(session_leave(*service, registry, {id}));
  EXPECT_EQ(registry.size(), 0u);
  const ControlJson log = standin().log();
  // Leaving sends a single DELETE to the draft's session path and removes the registry entry.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "DELETE");
  EXPECT_EQ(log[0]["path"], "/api/v1/drafts/" + id + "/session");
}

TEST_F(SyncStandinTest, LeavingAtExitStopsAtTheLimitWhenTheServiceStalls) {
  auto service = account();
  SessionRegistry registry;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(new_draft("TEXT")["id"].text());
    ASSERT_TRUE(session_check_in(*service, registry, {ids.back(), true, false}));
  }
  // Sorted because the log checks below show leaves being sent in id order.
  std::sort(ids.begin(), ids.end());
  standin().clear_log();
  // The first leave is answered, the second hangs.
  standin().fault(R"({"route":"session.leave","kind":"minClient","value":null,"count":1})");
  standin().fault(R"({"route":"session.leave","kind":"stallBeforeStatus"})");
  log::Capture capture;

  // Times the whole call so the limit can be checked against the stalled request's own 20 s.
  const auto started = std::chrono::steady_clock::now();
  // A limit long enough for the answered leave on a busy machine, well short of the stall.
  leave_all_sessions(registry, "0.2.6", std::chrono::milliseconds(5000),
                     [service](const std::string& id, const std::string& version) { leave_session(*service, id, version); });
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(registry.size(), 0u);
  EXPECT_LT(took, std::chrono::seconds(15));  // the stalled request alone would hold it for 20 s
  // Past the limit the registry is emptied anyway and a warning is logged.
  EXPECT_TRUE(capture.contains("sync: leaving sessions took too long, the server will let them lapse"));
  const ControlJson log = standin().log();
  // Only two requests arrive: leaves go one after another, and the third is never sent once the
  // second stalls.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], "/api/v1/drafts/" + ids[0] + "/session");
  EXPECT_EQ(log[1]["path"], "/api/v1/drafts/" + ids[1] + "/session");
  // Frees the stalled request so it does not outlive the test.
  standin().release();
}

}  // namespace
}  // namespace qw::sync
