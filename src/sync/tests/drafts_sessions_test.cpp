/*
 * Tests the draft and session commands against FakeAccount, which replays queued answers and
 * records every request, with the log captured alongside. The tests check request paths, methods
 * and bodies, how each status or malformed body maps to a SyncError kind, that each failing
 * command leaves one sync log line, and what the session registry holds after check-ins and
 * leaves. A final test uses a stalling account to check that leaving all sessions gives up at a
 * time limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "lib/sessions.h"
#include "sync/drafts.h"
#include "sync/editing_sessions.h"
#include "sync/tests/fake_account.h"
#include "sync/tests/log_lines.h"

namespace qw::sync {
namespace {

using testing::answer;
using testing::FakeAccount;
using testing::sync_lines;
using Kind = SyncError::Kind;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// One summary object left open, so kDraft can extend it with a source and each test closes the
// braces.
const std::string kSummary =
    R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","title":"Pilot","logline":null,"status":"draft",)"
    R"("created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-02T00:00:00Z")";
const std::string kDraft = kSummary + R"(,"fountain_source":"INT. ROOM - DAY")";

TEST(DraftCommands, SendTheServiceRequestsAndReadTheAnswers) {
  FakeAccount account;
  // Consumed in call order: list, get, then create.
  account.answers = {answer(200, R"({"drafts":[)" + kSummary + "}]}"), answer(200, R"({"draft":)" + kDraft + "}}"),
                     answer(201, R"({"draft":)" + kDraft + "}}")};

  auto list = list_drafts(account);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].title, "Pilot");
  auto got = get_draft(account, {kId});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->fountain_source, "INT. ROOM - DAY");
  // A blank title is sent as "Untitled", as the last body check shows.
  auto created = create_draft(account, {records::NewDraft{"  \t ", "text"}});
  ASSERT_TRUE(created);

  ASSERT_EQ(account.sent.size(), 3u);
  EXPECT_EQ(account.sent[0].path, "/drafts");
  EXPECT_EQ(account.sent[0].method, Method::get);
  EXPECT_EQ(account.sent[1].path, std::string("/drafts/") + kId);
  EXPECT_EQ(account.sent[2].method, Method::post);
  EXPECT_EQ(account.sent[2].body, R"({"title":"Untitled","fountain_source":"text"})");
}

TEST(DraftCommands, RefuseBeforeSendingAndReadWrongShapesAsBadAnswers) {
  struct Case {
    const char* name;
    std::function<std::optional<SyncError>(FakeAccount&)> run;
    std::optional<TransportResponse> reply;
    Kind kind;
    // The number of requests that should reach the service; 0 means the command refused before
    // sending.
    std::size_t requests;
  };
  // One character past the 900,000 limit that DraftLimits checks.
  const std::string big(900'001, 'a');
  const auto list = [](FakeAccount& a) { auto r = list_drafts(a); return r ? std::nullopt : std::optional(r.error()); };
  const auto get = [](std::string id) {
    return [id](FakeAccount& a) { auto r = get_draft(a, {id}); return r ? std::nullopt : std::optional(r.error()); };
  };
  const auto push = [](records::PushRequest request) {
    return [request](FakeAccount& a) { auto r = push_draft(a, {request}); return r ? std::nullopt : std::optional(r.error()); };
  };
  const std::vector<Case> cases = {
      {"list without drafts member", list, answer(200, "{}"), Kind::offline, 1},
      {"list 404 is not missing", list, answer(404), Kind::server, 1},
      {"get with a short id", get("0f8fad5b-d9cb-469f-a165-70867728950"), std::nullopt, Kind::missing, 0},
      {"get 404", get(kId), answer(404), Kind::missing, 1},
      {"push too large", push({kId, big, "t", std::nullopt}), std::nullopt, Kind::too_large, 0},
      {"push bad id tested before size", push({"nope", big, "t", std::nullopt}), std::nullopt, Kind::missing, 0},
      {"push conflict that is not a draft", push({kId, "x", "t", std::nullopt}), answer(409, R"({"draft":{}})", "0.2.6"),
       Kind::server, 1},
      {"push 413", push({kId, "x", "t", std::nullopt}), answer(413), Kind::too_large, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccount account;
    // A case without a reply queues nothing, so any request would get the fake's default 200 {}
    // answer; the requests count is what shows none was sent.
    if (c.reply) account.answers.push_back(c.reply);
    log::Capture capture;
    const auto error = c.run(account);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(account.sent.size(), c.requests);
    // Each failure, refused before sending or after, leaves exactly one sync line.
    EXPECT_EQ(sync_lines(capture).size(), 1u);
  }
}

TEST(Push, AnswersStoredOrTheServicesDraftOnConflict) {
  FakeAccount account;
  account.answers = {answer(200, R"({"draft":)" + kDraft + "}}"), answer(409, R"({"draft":)" + kDraft + "}}")};

  // The last field is the snapshot flag: false leaves it out of the body, true sends
  // "snapshot_replaced":true.
  auto stored = push_draft(account, {{kId, "mine", "2024-01-02T00:00:00Z", false}});
  auto conflict = push_draft(account, {{kId, "mine", "2024-01-01T00:00:00Z", true}});

  ASSERT_TRUE(stored);
  // 26 characters cover {"state":"stored","draft": exactly.
  EXPECT_EQ(records::to_json(*stored).substr(0, 26), R"({"state":"stored","draft":)");
  EXPECT_EQ(std::get<records::PushStored>(*stored).draft.updated_at, "2024-01-02T00:00:00Z");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(std::get<records::PushConflict>(*conflict).draft.fountain_source, "INT. ROOM - DAY");
  EXPECT_EQ(account.sent[0].path, std::string("/drafts/") + kId + "/source");
  EXPECT_EQ(account.sent[0].method, Method::put);
  EXPECT_EQ(account.sent[0].body, R"({"fountain_source":"mine","base_updated_at":"2024-01-02T00:00:00Z"})");
  EXPECT_EQ(account.sent[1].body,
            R"({"fountain_source":"mine","base_updated_at":"2024-01-01T00:00:00Z","snapshot_replaced":true})");
}

TEST(DraftLimits, CountUtf16Units) {
  // 900,000 one-byte scalars sit exactly at the limit and pass; one more is too large.
  EXPECT_FALSE(script_too_large(std::string(900'000, 'a')));
  EXPECT_TRUE(script_too_large(std::string(900'001, 'a')));
  std::string astral;
  // Each four-byte sequence counts as two units, so 450,001 of them make 900,002 units, over the
  // limit with fewer scalars than the limit.
  for (int i = 0; i < 450'001; ++i) astral += "\xF0\x9F\x8E\xAC";
  EXPECT_TRUE(script_too_large(astral));
  std::string bmp;
  for (int i = 0; i < 900'000; ++i) bmp += "\xC3\xA9";  // 1.8 MB of bytes, 900,000 units
  EXPECT_FALSE(script_too_large(bmp));

  const std::string letters(199, 'a');
  // An appended four-byte scalar that would overflow the title is dropped whole rather than split.
  EXPECT_EQ(new_draft_title(letters + "\xF0\x9F\x8E\xAC"), letters);
  std::string spaced(199, 'b');
  spaced += ' ';
  spaced += std::string(50, 'c');
  // The cut lands after the 199 letters, and the space left at the end is trimmed.
  EXPECT_EQ(new_draft_title(spaced), std::string(199, 'b'));
  // Leading and trailing runs of these non-ASCII sequences are trimmed as well, and a title left
  // empty becomes "Untitled".
  EXPECT_EQ(new_draft_title("\xE3\x80\x80 Pilot \xC2\xA0"), "Pilot");
  EXPECT_EQ(new_draft_title(" \xE2\x80\xA8 "), "Untitled");
}

TEST(SessionCheckIn, RegistersOnlyAReadStateAndTreats404And500AsNoSessions) {
  FakeAccount account;
  SessionRegistry registry;
  // Six answers in call order: 404, 500 and 403 for the first three check-ins, two readable
  // states, then a body the reader rejects.
  account.answers = {answer(404), answer(500), answer(403), answer(200, R"({"lock":null,"others":[],"updated_at":"t"})"),
                     answer(200, R"({"lock":null,"others":[],"updated_at":"t"})"), answer(200, "{}")};
  log::Capture capture;

  // The two flags are wants_edit and take_over, as the body check for the fourth request shows.
  auto not_found = session_check_in(account, registry, {kId, true, false});
  auto failing = session_check_in(account, registry, {kId, true, false});
  auto forbidden = session_check_in(account, registry, {kId, true, false});
  // 404 and 500 succeed with no state, so presence is turned off instead of reporting an error;
  // 403 is an error.
  ASSERT_TRUE(not_found);
  EXPECT_FALSE(*not_found);
  ASSERT_TRUE(failing);
  EXPECT_FALSE(*failing);
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error().kind, Kind::server);
  // Failed check-ins and those without a state never add to the registry.
  EXPECT_EQ(registry.size(), 0u);

  auto state = session_check_in(account, registry, {kId, false, true});
  auto again = session_check_in(account, registry, {kId, false, true});
  ASSERT_TRUE(state && *state);
  EXPECT_EQ(records::to_json(**state), R"({"lock":null,"others":[],"updatedAt":"t"})");
  ASSERT_TRUE(again);
  // A second check-in of the same id adds no duplicate.
  EXPECT_EQ(registry.size(), 1u);
  auto unreadable = session_check_in(account, registry, {"0f8fad5b-d9cb-469f-a165-70867728950f", true, false});
  // The 200 {} answer does not read as a state, so this new id is not registered.
  EXPECT_FALSE(unreadable);
  EXPECT_EQ(registry.size(), 1u);

  EXPECT_EQ(account.sent[3].path, std::string("/drafts/") + kId + "/session");
  EXPECT_EQ(account.sent[3].body, R"({"wants_edit":false,"take_over":true})");
  const auto lines = sync_lines(capture);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "INFO] sync: session check in: not available (HTTP 404), presence is off");
  EXPECT_EQ(lines[1], "INFO] sync: session check in: not available (HTTP 500), presence is off");
  EXPECT_EQ(lines[2], "WARN] sync: session check in failed: server error, HTTP 403");
  // The unreadable answer has no min_client, so it logs as "no answer" alongside its 200 status.
  EXPECT_EQ(lines.back(), "WARN] sync: session check in failed: no answer, HTTP 200");
}

TEST(SessionLeave, ForgetsTheDraftWhateverTheAnswer) {
  FakeAccount account;
  SessionRegistry registry;
  registry.add(kId);
  // 409 fails the leave, while 204 and 500 both count as done.
  account.answers = {answer(409), answer(204), answer(500)};

  auto conflict = session_leave(account, registry, {kId});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().kind, Kind::server);
  // The id is removed even though the leave failed.
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_TRUE(session_leave(account, registry, {kId}));  // never checked in: still sent
  EXPECT_TRUE(session_leave(account, registry, {kId}));
  EXPECT_EQ(account.sent.size(), 3u);
  EXPECT_EQ(account.sent[0].method, Method::del);

  registry.add("not-a-draft");
  // An id that is not draft-shaped is refused as missing without a request and is still removed
  // from the registry.
  EXPECT_EQ(session_leave(account, registry, {"not-a-draft"}).error().kind, Kind::missing);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(account.sent.size(), 3u);
}

TEST(LeaveSessions, ARejectedKeyStopsTheRestWithoutRequests) {
  FakeAccount account;
  // Only the 401 is queued: it makes the fake forget key-1, so the next two leaves find no key and
  // fail as not connected without sending, logging no status.
  account.answers = {answer(401)};
  log::Capture capture;
  leave_sessions(account, {"0f8fad5b-d9cb-469f-a165-70867728950a", "0f8fad5b-d9cb-469f-a165-70867728950b",
                           "0f8fad5b-d9cb-469f-a165-70867728950c"}, "0.2.6");
  EXPECT_EQ(account.sent.size(), 1u);
  EXPECT_EQ(sync_lines(capture), (std::vector<std::string>{"WARN] sync: session leave failed: not connected, HTTP 401",
                                                            "WARN] sync: session leave failed: not connected",
                                                            "WARN] sync: session leave failed: not connected"}));
}

// Stalls every request until released, counting those that got through first.
class StallingAccount final : public ServiceAccount {
 public:
  qw::Expected<std::optional<std::string>, std::string> stored_key() override { return std::optional<std::string>("k"); }
  void forget_key(const std::string&) override {}
  qw::Expected<TransportResponse, std::string> send(Method, const std::string&, const records::JsonValue*,
                                                    const std::string&) override {
    // The first request is answered at once; every later one waits on released.
    if (answered.fetch_add(1) == 0) return answer(204);
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return release; });
    return answer(204);
  }
  std::atomic<int> answered{0};
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
};

TEST(LeaveAllSessions, GivesUpAtTheLimitAndEmptiesTheRegistry) {
  auto account = std::make_shared<StallingAccount>();
  SessionRegistry registry;
  for (const char* id : {"0f8fad5b-d9cb-469f-a165-70867728950a", "0f8fad5b-d9cb-469f-a165-70867728950b",
                         "0f8fad5b-d9cb-469f-a165-70867728950c"}) {
    registry.add(id);
  }
  log::Capture capture;

  // The second leave stalls, so leave_all_sessions gives up after 200 ms with the registry already
  // emptied.
  leave_all_sessions(registry, "0.2.6", std::chrono::milliseconds(200),
                     [account](const std::string& id, const std::string& version) { leave_session(*account, id, version); });

  EXPECT_EQ(registry.size(), 0u);
  EXPECT_LE(account->answered.load(), 2);  // the third is never sent while the second stalls
  EXPECT_EQ(sync_lines(capture),
            std::vector<std::string>{"INFO] sync: leaving sessions took too long, the server will let them lapse"});
  {
    std::lock_guard lock(account->mutex);
    account->release = true;
  }
  account->released.notify_all();
}

}  // namespace
}  // namespace qw::sync
