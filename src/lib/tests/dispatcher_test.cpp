/*
 * Drives the Dispatcher with the real command table. It covers exact-name lookup, which commands
 * answer inline and which go to the task runner, argument decoding and its exact error texts,
 * state checks, raw-byte payloads, and answers when a handler throws. Most tests keep every row
 * but swap its handler for one that records the name and the decoded arguments, so everything
 * before the handler runs for real. Each request goes through invoke_handler, the FakeApp's queued
 * runner is drained, and the recorded responder is turned into "ok <json>" or "error <json>" for
 * comparison.
 */
#include <gtest/gtest.h>

#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/shared_states.h"
#include "lib/tests/fake_app.h"

using namespace qw::shell;
using qw::shell::testing::FakeApp;
using qw::shell::testing::RecordingResponder;

namespace {

// The real table with every handler replaced by one that records the call.
class DispatcherFixture : public ::testing::Test {
 protected:
  // Registers a PendingState under each of the seven state keys, so state checks pass and calls
  // reach the handler.
  void register_states() {
    for (auto key : {kFileAccessState, kRecoveryStoreState, kLastScriptStoreState, kAccountState, kLinkStoreState,
                     kSessionRegistryState, kCopiesFolderState}) {
      app.registry.manage(key, std::make_shared<PendingState>());
    }
  }

  // Copies the rows and replaces only the handler, so names, run targets and argument reading stay
  // as in the real table.
  Dispatcher fake_dispatcher() {
    auto rows = command_rows();
    for (auto& row : rows) {
      // Returning an answer outcome leaves delivery to the dispatcher, whether the row runs inline
      // or as a queued task.
      row.handler = [this, name = row.name](CommandCall& call) -> std::optional<Outcome> {
        ran.push_back(std::string(name));
        last_args = call.args;
        return Outcome::answer("\"ran\"");
      };
    }
    return Dispatcher(std::move(rows));
  }

  // "ok <json>" / "error <json>", after the queued tasks ran.
  std::string call(const std::string& name, const std::string& body) {
    IpcRequest request;
    request.name = name;
    // The body must be valid JSON, because nlohmann::json::parse throws otherwise and the test
    // fails before any request is sent.
    request.payload = nlohmann::json::parse(body);
    return send(request);
  }
  std::string send(const IpcRequest& request) {
    // States are registered on the first send only, and registered is set even when with_states is
    // false. So a test must set with_states before its first call.
    if (with_states && !registered) register_states();
    registered = true;
    auto responder = std::make_shared<RecordingResponder>();
    // Each send builds a fresh Dispatcher, but ran and last_args live in the fixture and
    // accumulate across calls.
    auto dispatcher = fake_dispatcher();
    // invoke_handler returns true only for a known command name; the answer itself comes through
    // the responder.
    EXPECT_TRUE(dispatcher.invoke_handler(request, responder, app)) << request.name;
    // Draining the runner lets queued commands deliver their answer before the responder is read.
    app.runner.run_all();
    // Each request must be answered exactly once, whether it ran inline or queued.
    EXPECT_EQ(responder->deliveries, 1);
    return (responder->ok ? "ok " : "error ") + responder->json;
  }

  FakeApp app;
  bool with_states = true;
  bool registered = false;
  std::vector<std::string> ran;
  Arguments last_args;
};

TEST(DispatcherNames, OnlyExactNamesAreCommands) {
  FakeApp app;
  Dispatcher dispatcher(command_rows());
  // Differences of case, a trailing space, a prefix, extra characters and plugin-style names are
  // all unknown. For these, invoke_handler returns false and leaves the responder unanswered.
  for (const char* name : {"Quit", "quit ", "qui", "", "sync_link_remove_xy", "open_file_dialoG",
                           "account_connect_cancelx", "plugin:window|set_title"}) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(dispatcher.invoke_handler(IpcRequest{name}, responder, app)) << name;
    EXPECT_EQ(responder->deliveries, 0) << name;
  }
  // The not-found text puts the requested name unchanged between "Command" and "not found".
  EXPECT_EQ(command_not_found("Quit"), "Command Quit not found");
}

TEST(DispatcherNames, ThirtyFourCommandsEightOnTheMainThread) {
  auto rows = command_rows();
  // Adding or removing a command, or moving one onto or off the main thread, must update this
  // count and this set.
  EXPECT_EQ(rows.size(), 34u);
  std::set<std::string_view> main;
  for (const auto& row : rows) {
    if (row.run == RunOn::main) main.insert(row.name);
  }
  EXPECT_EQ(main, (std::set<std::string_view>{"quit", "show_log", "file_modified", "write_recovery",
                                               "set_last_script", "recent_files", "read_recovery",
                                               "clear_recovery"}));
  Dispatcher dispatcher(std::move(rows));
  // find is checked against a fresh copy of the rows, since the first copy was moved into the
  // Dispatcher.
  for (const auto& row : command_rows()) EXPECT_NE(dispatcher.find(row.name), nullptr) << row.name;
}

TEST(DispatcherNames, QuitAsksTheLoopToEndAndAnswersNull) {
  FakeApp app;
  Dispatcher dispatcher(command_rows());
  auto responder = std::make_shared<RecordingResponder>();
  // quit is a main-thread row, so its answer and its exit request both arrive during
  // invoke_handler, with no drain of the runner.
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"quit"}, responder, app));
  EXPECT_TRUE(responder->ok);
  EXPECT_EQ(responder->json, "null");
  // FakeApp records exit codes, and exactly one exit with code 0 is expected.
  EXPECT_EQ(app.exits, std::vector<int>{0});
}

struct ArgCase {
  const char* command;
  const char* body;
  const char* answer;  // "ok \"ran\"" or the exact failure
};

// gtest calls this to name a failing case by its command and body instead of printing the struct's
// bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.body; }

// Each ArgCase runs through the fixture, so states are registered and the recording handler
// answers.
class ArgumentReading : public DispatcherFixture, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentReading, ExactTextsAndTheFirstFailingArgument) {
  EXPECT_EQ(call(GetParam().command, GetParam().body), GetParam().answer) << GetParam().body;
}

// The answer the recording handler gives when every argument decodes.
#define RAN "ok \"ran\""
// Every error names the argument's key and the command, then the reason. For an optional string,
// missing and null both count as absent. 1e3 and 2^64 are reported as floating point, while
// 18446744073709551615 still fits u64. Extra keys are ignored. The first argument in row order
// that fails is reported, even when it is merely missing and a later one is mistyped. Cases are
// named case0, case1 and so on by index.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentReading,
    ::testing::Values(
        // string or null: missing and null are absent.
        ArgCase{"set_last_script", "{}", RAN},
        ArgCase{"set_last_script", R"({"path":null})", RAN},
        ArgCase{"set_last_script", R"({"path":5})",
                R"(error "invalid args `path` for command `set_last_script`: invalid type: integer `5`, expected a string")"},
        // string
        ArgCase{"file_modified", "{}",
                R"(error "invalid args `path` for command `file_modified`: command file_modified missing required key path")"},
        ArgCase{"file_modified", R"({"path":null})",
                R"(error "invalid args `path` for command `file_modified`: invalid type: null, expected a string")"},
        ArgCase{"file_modified", R"({"path":true})",
                R"(error "invalid args `path` for command `file_modified`: invalid type: boolean `true`, expected a string")"},
        // whole number
        ArgCase{"write_recovery", R"({"contents":"x"})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: command write_recovery missing required key savedAtMs")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":null})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid type: null, expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":-1})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid value: integer `-1`, expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":1.0})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid type: floating point `1.0`, expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":1e3})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid type: floating point `1000.0`, expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":18446744073709551616})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid type: floating point `1.8446744073709552e19`, expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":"5"})",
                R"(error "invalid args `savedAtMs` for command `write_recovery`: invalid type: string \"5\", expected u64")"},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":18446744073709551615})", RAN},
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":0,"baseModifiedMs":null})", RAN},
        // optional whole number
        ArgCase{"write_recovery", R"({"contents":"x","savedAtMs":1,"baseModifiedMs":-1})",
                R"(error "invalid args `baseModifiedMs` for command `write_recovery`: invalid value: integer `-1`, expected u64")"},
        // the first failing argument in row order is the one reported
        ArgCase{"write_recovery", R"({"contents":5,"savedAtMs":"x"})",
                R"(error "invalid args `contents` for command `write_recovery`: invalid type: integer `5`, expected a string")"},
        ArgCase{"write_recovery", R"({"savedAtMs":"x","path":7})",
                R"(error "invalid args `contents` for command `write_recovery`: command write_recovery missing required key contents")"},
        // boolean
        ArgCase{"save_file", R"({"path":"a","contents":"b"})",
                R"(error "invalid args `overwriteChanged` for command `save_file`: command save_file missing required key overwriteChanged")"},
        ArgCase{"save_file", R"({"path":"a","contents":"b","overwriteChanged":"true"})",
                R"(error "invalid args `overwriteChanged` for command `save_file`: invalid type: string \"true\", expected a boolean")"},
        ArgCase{"save_file", R"({"path":"a","contents":"b","overwriteChanged":false,"extra":[1]})", RAN},
        // list of strings
        ArgCase{"sync_linked_paths", R"({"paths":["a","b"]})", RAN},
        ArgCase{"sync_linked_paths", R"({"paths":["a",5]})",
                R"(error "invalid args `paths` for command `sync_linked_paths`: invalid type: integer `5`, expected a string")"},
        ArgCase{"sync_linked_paths", R"({"paths":"a"})",
                R"(error "invalid args `paths` for command `sync_linked_paths`: invalid type: string \"a\", expected a sequence")"},
        ArgCase{"sync_paired_files", R"({"draftIds":null})",
                R"(error "invalid args `draftIds` for command `sync_paired_files`: invalid type: null, expected a sequence")"},
        // records: a string error, never a SyncError object
        ArgCase{"sync_push", "{}",
                R"(error "invalid args `request` for command `sync_push`: command sync_push missing required key request")"},
        ArgCase{"sync_push", R"({"request":{"id":"d","fountainSource":"x","baseUpdatedAt":"t"}})", RAN},
        ArgCase{"sync_create_draft", R"({"draft":{"title":"T","fountainSource":"x"}})", RAN},
        // commands without arguments ignore what they are sent
        ArgCase{"recent_files", R"({"path":5})", RAN},
        ArgCase{"quit", "[1,2]", RAN}),
    [](const auto& info) { return "case" + std::to_string(info.index); });
#undef RAN

TEST_F(DispatcherFixture, RecordReadersReportTheirOwnMismatch) {
  // rfind at position 0 tests only for a prefix, since the rest of each message comes from the
  // record reader itself.
  std::string answer = call("sync_push", R"({"request":null})");
  EXPECT_EQ(answer.rfind("error \"invalid args `request` for command `sync_push`: invalid type: null", 0), 0u)
      << answer;
  // A link record holding only draftId fails on a missing field, whose name is left unchecked.
  answer = call("sync_link_set", R"({"path":"/a","link":{"draftId":"d"}})");
  EXPECT_EQ(answer.rfind("error \"invalid args `link` for command `sync_link_set`: missing field `", 0), 0u) << answer;
  // Neither failure reached the handler, so nothing was recorded.
  EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherFixture, ValuesReachTheHandlerTyped) {
  // A null optional string is absent, and the largest u64 reaches the handler without loss.
  EXPECT_EQ(call("write_recovery", R"({"contents":"x","path":null,"name":"N","savedAtMs":18446744073709551615})"),
            "ok \"ran\"");
  EXPECT_EQ(last_args.string("contents"), "x");
  EXPECT_FALSE(last_args.optional_string("path"));
  EXPECT_EQ(last_args.optional_string("name"), std::optional<std::string>("N"));
  // baseModifiedMs was not sent, so the optional read is empty.
  EXPECT_FALSE(last_args.optional_u64("baseModifiedMs"));
  EXPECT_EQ(last_args.u64("savedAtMs"), 18446744073709551615ull);
}

TEST_F(DispatcherFixture, RawBytesPayload) {
  // A bytes payload has no keys, so a command that needs a keyed argument fails with a message
  // naming both that key and the bytes payload.
  IpcRequest raw{"file_modified"};
  raw.payload = RawBody{"\x01\x02"};
  EXPECT_EQ(send(raw),
            R"(error "invalid args `path` for command `file_modified`: command file_modified expected a value for key path but the IPC call used a bytes payload")");
  // These three commands run when sent raw bytes.
  for (const char* name : {"recent_files", "quit", "save_export"}) {
    IpcRequest request{name};
    request.payload = RawBody{"bytes"};
    EXPECT_EQ(send(request), "ok \"ran\"") << name;
  }
}

TEST_F(DispatcherFixture, MissingStateAfterArguments) {
  // This is set before the first call, so send never registers states, and only the account state
  // exists.
  with_states = false;
  app.registry.manage(kAccountState, std::make_shared<PendingState>());
  // The state error names both the missing field and the command.
  EXPECT_EQ(call("recent_files", "{}"),
            "error \"state not managed for field `access` on command `recent_files`. You must call `.manage()` "
            "before using this command\"");
  // file_modified reports its argument error rather than a state error, because arguments are
  // checked before states.
  EXPECT_EQ(call("file_modified", "{}"),
            R"(error "invalid args `path` for command `file_modified`: command file_modified missing required key path")");
  // Even with the account state managed, account_connect_start fails and its error names the
  // sessions field.
  EXPECT_EQ(call("account_connect_start", "{}"),
            "error \"state not managed for field `sessions` on command `account_connect_start`. You must call "
            "`.manage()` before using this command\"");
  // No argument or state failure reaches a handler.
  EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherFixture, InlineCommandsAnswerAtOnceTasksLater) {
  // States are registered directly because this test does not go through send.
  register_states();
  auto dispatcher = fake_dispatcher();
  auto inline_answer = std::make_shared<RecordingResponder>();
  // recent_files runs on the main thread and is answered before invoke_handler returns.
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"recent_files"}, inline_answer, app));
  EXPECT_EQ(inline_answer->deliveries, 1);

  auto first = std::make_shared<RecordingResponder>();
  auto second = std::make_shared<RecordingResponder>();
  IpcRequest open{"open_recent_file"};
  open.payload = nlohmann::json{{"path", "/a"}};
  // open_recent_file and sync_list_drafts are not main-thread rows. Each is spawned on the runner
  // and stays unanswered until its task runs.
  ASSERT_TRUE(dispatcher.invoke_handler(open, first, app));
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"sync_list_drafts"}, second, app));
  EXPECT_EQ(first->deliveries, 0);
  EXPECT_EQ(second->deliveries, 0);
  EXPECT_EQ(app.runner.queue.size(), 2u);
  // Tasks may finish in any order; each answers once.
  auto task = std::move(app.runner.queue.back());
  app.runner.queue.pop_back();
  task();
  EXPECT_EQ(second->deliveries, 1);
  EXPECT_EQ(first->deliveries, 0);
  app.runner.run_all();
  EXPECT_EQ(first->deliveries, 1);
}

TEST(DispatcherFailures, AThrowingHandlerIsAnsweredOnce) {
  FakeApp app;
  // Managing the file-access state alone is enough for both commands below to reach their handler.
  app.registry.manage(kFileAccessState, std::make_shared<PendingState>());
  auto rows = command_rows();
  for (auto& row : rows) {
    // Each handler answers and then throws. The throw must not add a second delivery, so the first
    // rejection is what the responder keeps.
    row.handler = [](CommandCall& call) -> std::optional<Outcome> {
      call.responder->reject_text("first");
      throw std::runtime_error("boom");
    };
  }
  Dispatcher dispatcher(std::move(rows));
  // recent_files runs inline and open_file_dialog is queued, so a throw is covered on both paths.
  for (const char* name : {"recent_files", "open_file_dialog"}) {
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{name}, responder, app));
    app.runner.run_all();
    EXPECT_EQ(responder->deliveries, 1) << name;
    EXPECT_EQ(responder->json, "\"first\"");
  }
  // These handlers throw without answering, so the dispatcher itself rejects with "Command <name>
  // failed:" followed by the exception's message.
  Dispatcher throwing([] {
    auto rows = command_rows();
    for (auto& row : rows) row.handler = [](CommandCall&) -> std::optional<Outcome> { throw std::runtime_error("boom"); };
    return rows;
  }());
  auto responder = std::make_shared<RecordingResponder>();
  // quit is a main-thread row, so the rejection is already delivered when invoke_handler returns.
  ASSERT_TRUE(throwing.invoke_handler(IpcRequest{"quit"}, responder, app));
  EXPECT_EQ(responder->deliveries, 1);
  EXPECT_FALSE(responder->ok);
  EXPECT_EQ(responder->json, "\"Command quit failed: boom\"");
}

TEST(DispatcherRows, PendingRowsSayTheCommandIsNotAvailableYet) {
  FakeApp app;
  // With the real handlers and these two states managed, sync_list_drafts is rejected once its
  // queued task runs.
  for (auto key : {kFileAccessState, kAccountState}) app.registry.manage(key, std::make_shared<PendingState>());
  Dispatcher dispatcher(command_rows());
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"sync_list_drafts"}, responder, app));
  app.runner.run_all();
  EXPECT_FALSE(responder->ok);
  EXPECT_EQ(responder->json, "\"The command sync_list_drafts is not available yet.\"");
}

}  // namespace
