/*
 * Tests the command dispatcher built from command_rows, and the service table beside it. They
 * cover exact name matching, the table's size and its main-thread rows, refusal of rows that
 * cannot fit, argument reading with its exact error texts, missing states, a single answer for
 * inline, queued and throwing handlers, sync's error objects, and a row for every name the web
 * sources call. DispatcherFixture swaps each row's handler for a recorder, so argument and state
 * checks show without side effects, and it runs the fake app's queued tasks before reading the one
 * answer. WrongBodies runs the real handlers on files in a temporary folder and checks that
 * refused bodies leave files, dialogs and exits untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "commands/clipboard_commands.h"
#include "commands/file_rows.h"
#include "commands/serial_queue.h"
#include "commands/tests/fake_dialogs.h"
#include "files/tests/temp_folder.h"
#include "commands/text_uploads.h"
#include "account/wiring.h"
#include "copies/copies.h"
#include "sync/link_store.h"
#include "lib/command.h"
#include "lib/config.h"
#include "records/arguments.h"
#include "records/json_writer.h"
#include "lib/desktop/command_table.h"
#include "lib/desktop/services.h"
#include "lib/sessions.h"
#include "lib/tests/fake_app.h"


using namespace qw::shell;
using qw::shell::testing::FakeApp;
using qw::shell::testing::RecordingResponder;

namespace {

// Every shared object a row of the table takes.
void register_every_state(StateRegistry& states) {
  // The stores point at paths under /nonexistent, and the account has null parts and an empty
  // base. This is enough for every row's state lookup to find an object of its type.
  states.manage(std::shared_ptr<qw::files::FileAccess>(qw::files::FileAccess::load("/nonexistent/recent-files.json")));
  states.manage(std::make_shared<qw::files::RecoveryStore>());
  states.manage(std::make_shared<qw::files::LastScriptStore>());
  states.manage(std::shared_ptr<qw::commands::Dialogs>(std::make_shared<qw::commands::testing::FakeDialogs>()));
  states.manage(std::make_shared<qw::commands::DialogFolders>(std::nullopt, "/nonexistent"));
  states.manage(std::make_shared<qw::commands::TextUploads>());
  states.manage(std::make_shared<qw::commands::RecoveryQueue>());
  states.manage(std::make_shared<qw::commands::PastedTexts>());
  states.manage(std::make_shared<qw::account::Account>(nullptr, nullptr, ""));
  states.manage(std::make_shared<qw::sync::LinkStore>("/nonexistent/sync-links.json"));
  states.manage(std::make_shared<qw::sync::SessionRegistry>());
  states.manage(std::make_shared<qw::copies::CopiesFolder>());
}

IpcRequest request_with_body(const std::string& name, const std::string& body) {
  // A body that does not parse fails the test and leaves the request with no payload set, so a
  // typo in a case is reported rather than sent as an empty body.
  IpcRequest request{name};
  auto parsed = qw::records::parse_json(body);
  EXPECT_TRUE(parsed) << body;
  if (parsed) request.payload = std::move(*parsed);
  return request;
}

// The real table with every handler replaced by one that records the call.
class DispatcherFixture : public ::testing::Test {
 protected:
  void register_states() { register_every_state(app.registry); }

  // Keeps each row's name and thread but replaces its handler with one that records the name and
  // answers the JSON string ran. The argument cases still get their reader errors with this
  // handler, so arguments are read before the handler field runs. The dispatcher is rebuilt on
  // every send.
  Dispatcher fake_dispatcher() {
    auto rows = command_rows();
    for (auto& row : rows) {
      row.handler = [this, name = row.name](CommandCall&) -> std::optional<Outcome> {
        ran.push_back(std::string(name));
        return Outcome::answer("\"ran\"");
      };
    }
    return Dispatcher(std::move(rows));
  }

  // "ok <json>" / "error <json>", after the queued tasks ran.
  std::string call(const std::string& name, const std::string& body) {
    return send(request_with_body(name, body));
  }
  std::string send(const IpcRequest& request) {
    // States are registered once, on the first send, unless the test cleared with_states before
    // it. registered is set either way, so a test that turns states off never gets them later.
    if (with_states && !registered) register_states();
    registered = true;
    auto responder = std::make_shared<RecordingResponder>();
    auto dispatcher = fake_dispatcher();
    EXPECT_TRUE(dispatcher.invoke_handler(request, responder, app)) << request.name;
    // Drains the queued tasks, so rows that run off the main thread have answered before the
    // single delivery is counted.
    app.runner.run_all();
    EXPECT_EQ(responder->deliveries, 1);
    return (responder->ok ? "ok " : "error ") + responder->json;
  }

  FakeApp app;
  bool with_states = true;
  bool registered = false;
  std::vector<std::string> ran;
};

TEST(DispatcherNames, OnlyExactNamesAreCommands) {
  FakeApp app;
  Dispatcher dispatcher(command_rows());
  // Case, a trailing space, a prefix, one extra character and a service name all miss. An unknown
  // name returns false without answering, which leaves the not-found answer to the caller.
  for (const char* name : {"Quit", "quit ", "qui", "", "sync_link_remove_xy", "open_file_dialoG",
                           "account_connect_cancelx", "plugin:window|set_title"}) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(dispatcher.invoke_handler(IpcRequest{name}, responder, app)) << name;
    EXPECT_EQ(responder->deliveries, 0) << name;
  }
  EXPECT_EQ(command_not_found("Quit"), "Command Quit not found");
}

TEST(DispatcherNames, ThirtyNineCommandsNineOnTheMainThread) {
  // Pins the table at 39 rows and the exact nine that run on the main thread, so adding a row or
  // moving one between threads means updating this test. Every row is then found by its name.
  auto rows = command_rows();
  EXPECT_EQ(rows.size(), 39u);
  std::set<std::string_view> main;
  for (const auto& row : rows) {
    if (row.run == RunOn::main) main.insert(row.name);
  }
  EXPECT_EQ(main, (std::set<std::string_view>{"quit", "show_log", "file_modified", "write_recovery",
                                               "set_last_script", "recent_files", "read_recovery",
                                               "clear_recovery", "clipboard_read_text"}));
  Dispatcher dispatcher(std::move(rows));
  for (const auto& row : command_rows()) EXPECT_NE(dispatcher.find(row.name), nullptr) << row.name;
}

// A row written with a literal name is checked when it compiles; a table built from rows made any
// other way refuses, when it is built, a row it could never reach.
TEST(DispatcherNames, ATableThatCannotHoldARowRefusesItWhenBuilt) {
  // Names of 4 to 22 bytes fit. quit is 4 bytes and account_connect_cancel is 22, so qui (3) and
  // account_connect_cancelx (23) are the first lengths on each side that fail.
  static_assert(fits_command_table("quit") && fits_command_table("account_connect_cancel"));
  static_assert(!fits_command_table("qui") && !fits_command_table("account_connect_cancelx"));
  struct Case {
    std::string_view name;
    const char* refusal;
  };
  const Case cases[] = {
      {"qui", "the command table cannot hold `qui`: a name must be 4 to 22 bytes long"},
      {"account_connect_cancelx",
       "the command table cannot hold `account_connect_cancelx`: a name must be 4 to 22 bytes long"},
      {"save_file", "the command table holds `save_file` twice"},
  };
  EXPECT_EQ(row_refusal(command_rows()), std::nullopt);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests of this binary may have left threads
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = command_rows();
    // Appends a copy of the first row with only its name changed. save_file is already a row, so
    // naming the copy save_file makes a duplicate.
    rows.push_back(rows.front());
    rows.back().name = c.name;
    EXPECT_EQ(row_refusal(rows), std::optional<std::string>(c.refusal));
    // Building the dispatcher from such rows ends the process with the refusal text, which
    // EXPECT_DEATH matches against the child's error output.
    EXPECT_DEATH(Dispatcher{std::move(rows)}, c.refusal);
  }
}

TEST(DispatcherNames, QuitAsksTheLoopToEndAndAnswersNull) {
  // quit answers null during invoke_handler, with no queued task run, and asks the fake app to
  // exit with status 0.
  FakeApp app;
  Dispatcher dispatcher(command_rows());
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"quit"}, responder, app));
  EXPECT_TRUE(responder->ok);
  EXPECT_EQ(responder->json, "null");
  EXPECT_EQ(app.exits, std::vector<int>{0});
}

struct ArgCase {
  const char* command;
  const char* body;
  const char* answer;  // "ok \"ran\"" or the exact failure
};

// Shows a failing case in gtest's output by its command and body instead of its raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.body; }

class ArgumentReading : public DispatcherFixture, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentReading, ExactTextsAndTheFirstFailingArgument) {
  EXPECT_EQ(call(GetParam().command, GetParam().body), GetParam().answer) << GetParam().body;
}

// The answer of a call whose arguments were read: the fake handler's JSON string ran.
#define RAN "ok \"ran\""
// The cases fix the reader's texts word for word. 1e3 is reported as floating point 1000.0, and
// 18446744073709551616, one past u64's largest value, as 1.8446744073709552e19, while
// 18446744073709551615 is taken. A whole number therefore passes only when written as an in-range
// integer. Cases are named case0, case1 and so on, because their bodies hold characters a test
// name cannot.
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
                R"(error "invalid args `path` for command `write_recovery`: invalid type: integer `7`, expected a string")"},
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
  // Only the start of the text is fixed; each record reader's own wording follows. A link missing
  // a field names that field. ran staying empty shows that neither handler ran.
  std::string answer = call("sync_push", R"({"request":null})");
  EXPECT_EQ(answer.rfind("error \"invalid args `request` for command `sync_push`: invalid type: null", 0), 0u)
      << answer;
  answer = call("sync_link_set", R"({"path":"/a","link":{"draftId":"d"}})");
  EXPECT_EQ(answer.rfind("error \"invalid args `link` for command `sync_link_set`: missing field `", 0), 0u) << answer;
  EXPECT_TRUE(ran.empty());
}

// A field's type is read by one of the record reader's overloads; a type with none is a compile
// error where the field is written.
static_assert(detail::ReadableArgument<std::optional<std::uint64_t>> &&
              detail::ReadableArgument<std::vector<std::string>> && detail::ReadableArgument<qw::records::NewDraft>);
// double and int have no reader, so an argument field of either type fails to compile where its
// field is written. Whole numbers in these records are std::uint64_t.
static_assert(!detail::ReadableArgument<double> && !detail::ReadableArgument<int> &&
              !detail::ReadableArgument<std::any>);

// One record covering each readable kind: required and optional text, optional and required u64, a
// list of texts and a flag.
struct SampleArgs {
  std::string contents;
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::uint64_t> base;
  std::uint64_t saved = 0;
  std::vector<std::string> ids;
  bool flag = false;
  static auto fields() {
    return std::tuple{field("contents", &SampleArgs::contents), field("path", &SampleArgs::path),
                      field("name", &SampleArgs::name), field("base", &SampleArgs::base),
                      field("saved", &SampleArgs::saved), field("ids", &SampleArgs::ids),
                      field("flag", &SampleArgs::flag)};
  }
};

TEST(CommandRows, ValuesReachTheHandlerTypedAndItsStatesByType) {
  // A hand-built row with a state parameter. The registered SessionRegistry reaches the handler as
  // the very object that was managed. A null path and an absent base both read as empty optionals,
  // and Outcome::null answers null.
  FakeApp app;
  auto sessions = std::make_shared<qw::sync::SessionRegistry>();
  app.registry.manage(sessions);
  SampleArgs seen;
  qw::sync::SessionRegistry* seen_sessions = nullptr;
  Dispatcher dispatcher({command<SampleArgs, qw::sync::SessionRegistry>(
      "sample", RunOn::main, [&](CommandCall&, qw::sync::SessionRegistry& registry, SampleArgs& args) {
        seen = std::move(args);
        seen_sessions = &registry;
        return Outcome::null();
      })});
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatcher.invoke_handler(
      request_with_body("sample", R"({"contents":"x","path":null,"name":"N","saved":18446744073709551615,)"
                                  R"("ids":["a","b"],"flag":true})"),
      responder, app));
  EXPECT_EQ(responder->json, "null");
  EXPECT_EQ(seen.contents, "x");
  EXPECT_FALSE(seen.path);
  EXPECT_EQ(seen.name, std::optional<std::string>("N"));
  EXPECT_FALSE(seen.base);
  EXPECT_EQ(seen.saved, 18446744073709551615ull);
  EXPECT_EQ(seen.ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(seen.flag);
  EXPECT_EQ(seen_sessions, sessions.get());
}

TEST_F(DispatcherFixture, RawBytesPayload) {
  // A raw-bytes payload fails a command that needs a key, with the bytes-payload text. Commands
  // that read no arguments still run, and so does save_export, which takes the bytes.
  IpcRequest raw{"file_modified"};
  raw.payload = RawBody{"\x01\x02"};
  EXPECT_EQ(send(raw),
            R"(error "invalid args `path` for command `file_modified`: command file_modified expected a value for key path but the IPC call used a bytes payload")");
  for (const char* name : {"recent_files", "quit", "save_export"}) {
    IpcRequest request{name};
    request.payload = RawBody{"bytes"};
    EXPECT_EQ(send(request), "ok \"ran\"") << name;
  }
}

TEST_F(DispatcherFixture, MissingStateAfterArguments) {
  // With only the account registered, recent_files fails on its missing access state, and
  // account_connect_start fails on sessions even though its account is there. file_modified is
  // answered with its argument error instead. No handler runs in any of the three.
  with_states = false;
  app.registry.manage(std::make_shared<qw::account::Account>(nullptr, nullptr, ""));
  EXPECT_EQ(call("recent_files", "{}"),
            "error \"state not managed for field `access` on command `recent_files`. You must call `.manage()` "
            "before using this command\"");
  EXPECT_EQ(call("file_modified", "{}"),
            R"(error "invalid args `path` for command `file_modified`: command file_modified missing required key path")");
  EXPECT_EQ(call("account_connect_start", "{}"),
            "error \"state not managed for field `sessions` on command `account_connect_start`. You must call "
            "`.manage()` before using this command\"");
  EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherFixture, InlineCommandsAnswerAtOnceTasksLater) {
  register_states();
  auto dispatcher = fake_dispatcher();
  auto inline_answer = std::make_shared<RecordingResponder>();
  // recent_files runs on the main thread and answers inside invoke_handler. open_recent_file and
  // sync_list_drafts are queued on the fake runner and stay unanswered until their tasks run.
  // Running the later task first shows that answers do not depend on queue order.
  ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{"recent_files"}, inline_answer, app));
  EXPECT_EQ(inline_answer->deliveries, 1);

  auto first = std::make_shared<RecordingResponder>();
  auto second = std::make_shared<RecordingResponder>();
  IpcRequest open = request_with_body("open_recent_file", R"({"path":"/a"})");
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
  register_every_state(app.registry);
  auto rows = command_rows();
  // A handler that rejects and then throws keeps its first answer, and the dispatcher adds none.
  // This holds both when the row runs inline (recent_files) and when it runs as a queued task
  // (open_file_dialog).
  for (auto& row : rows) {
    row.handler = [](CommandCall& call) -> std::optional<Outcome> {
      call.responder->reject_text("first");
      throw std::runtime_error("boom");
    };
  }
  Dispatcher dispatcher(std::move(rows));
  for (const char* name : {"recent_files", "open_file_dialog"}) {
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.invoke_handler(IpcRequest{name}, responder, app));
    app.runner.run_all();
    EXPECT_EQ(responder->deliveries, 1) << name;
    EXPECT_EQ(responder->json, "\"first\"");
  }
  // A handler that throws before answering is rejected with the text Command <name> failed:
  // followed by the exception's message.
  Dispatcher throwing([] {
    auto rows = command_rows();
    for (auto& row : rows) row.handler = [](CommandCall&) -> std::optional<Outcome> { throw std::runtime_error("boom"); };
    return rows;
  }());
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(throwing.invoke_handler(IpcRequest{"quit"}, responder, app));
  EXPECT_EQ(responder->deliveries, 1);
  EXPECT_FALSE(responder->ok);
  EXPECT_EQ(responder->json, "\"Command quit failed: boom\"");
}

TEST(DispatcherRows, SyncRowsFailWithASyncErrorObject) {
  FakeApp app;
  register_every_state(app.registry);
  Dispatcher dispatcher(command_rows());
  // The real handlers are used here. A sync row fails with a JSON object holding kind and message,
  // not a string, and a bare relative path is refused with kind storage.
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatcher.invoke_handler(request_with_body("sync_link_get", R"({"path":"Pilot.fountain"})"), responder,
                                        app));
  app.runner.run_all();
  EXPECT_FALSE(responder->ok);
  EXPECT_EQ(responder->json, R"({"kind":"storage","message":"Only a saved file can sync with a draft."})");
}

// The command and service names the page's sources call through the bridge.
std::set<std::string> page_command_names() {
  namespace fs = std::filesystem;
  // Matches invoke or invokeRaw, then an optional type argument in angle brackets that holds no
  // parentheses, then a single-quoted first argument. For example, invoke<string>('save_file',
  // ...) captures save_file. A name in double quotes, or one built at run time, is not found.
  const std::regex call(R"re(\binvoke(?:Raw)?\s*(?:<[^()]*>)?\s*\(\s*'([^']+)')re");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(QW_WEB_SOURCE_DIR)) {
    const std::string path = entry.path().string();
    // Installed packages, build output and test files are skipped, and only .ts and .tsx sources
    // are read.
    if (path.find("/node_modules/") != std::string::npos || path.find("/dist/") != std::string::npos) continue;
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".ts" && ext != ".tsx") || path.find(".test.") != std::string::npos) {
      continue;
    }
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST(CommandTable, EveryNameThePageCallsIsARowOfTheTables) {
  std::set<std::string> rows;
  // Names must be unique across both tables together, so a command and a service can never share a
  // name.
  for (const auto& row : command_rows()) EXPECT_TRUE(rows.insert(std::string(row.name)).second) << row.name;
  for (const auto& row : service_rows()) EXPECT_TRUE(rows.insert(std::string(row.name)).second) << row.name;
  const std::set<std::string> page = page_command_names();
  // Guards against a regex or source folder that matches nothing, which would let the loop below
  // pass with no names checked.
  EXPECT_TRUE(page.count("save_file") && page.count("plugin:log|log")) << "the page's calls were not found";
  for (const std::string& name : page) EXPECT_TRUE(rows.count(name)) << name << " is called by the page";
}

TEST(CommandTable, EveryServiceIsGrantedToTheMainWindowsOwnContent) {
  // Parses the built-in permission JSON and asks for each service as content of the main window's
  // own page. A service whose permission the built-in table lacks would be refused here.
  auto table = permissions_from_json(*qw::records::parse_json(builtin_permissions_json()));
  ASSERT_TRUE(table);
  const RequestSource main{"main", "main", true};
  for (const auto& row : service_rows()) {
    EXPECT_TRUE(check_service_request(*table, row.name, main)) << row.name;
    EXPECT_FALSE(row.permission.empty()) << row.name;
  }
}

// Bodies of the wrong shape for every command that reads arguments, through the real handlers with
// their files in a folder of their own: each is refused with the argument's text, no handler runs,
// no file is written and no dialog opens.
class WrongBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake app's data and log folders sit under the temporary folder, and the file states are
    // registered there, so the real handlers write nowhere else.
    app.data = folder.path();
    app.logs = folder / "logs";
    ASSERT_TRUE(qw::commands::register_file_states(app.states(), folder.path()).has_value());
    app.registry.manage(std::shared_ptr<qw::commands::Dialogs>(dialogs));
    app.registry.manage(std::make_shared<qw::account::Account>(nullptr, nullptr, ""));
    app.registry.manage(std::make_shared<qw::sync::LinkStore>(folder / "sync-links.json"));
    app.registry.manage(std::make_shared<qw::sync::SessionRegistry>());
    app.registry.manage(std::make_shared<qw::copies::CopiesFolder>(qw::copies::CopiesFolder{folder / "copies"}));
    std::ofstream(script) << "INT. HOUSE - DAY\n";
    // The page's own calls leave these files; the refused ones must leave them as they are.
    EXPECT_EQ(send("write_recovery", R"({"contents":"INT. HOUSE - NIGHT\n","savedAtMs":1})"), "ok null");
    EXPECT_EQ(send("set_last_script", R"({"path":null})"), "ok null");
    // Snapshot of every file after the two accepted calls. Each later refused call is compared
    // against it.
    before = files();
  }

  // Like the fixture's send, but through the real handlers. Queued tasks are drained, and exactly
  // one delivery is expected.
  std::string send(const std::string& name, const std::string& body) {
    auto parsed = qw::records::parse_json(body);
    EXPECT_TRUE(parsed) << body;
    IpcRequest request{name};
    if (parsed) request.payload = std::move(*parsed);
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(dispatcher.invoke_handler(request, responder, app)) << name;
    app.runner.run_all();
    EXPECT_EQ(responder->deliveries, 1) << name << " " << body;
    return (responder->ok ? "ok " : "error ") + responder->json;
  }

  // Every file under the folder, with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      // Read in binary, so the before and after comparison is exact to the byte.
      std::ifstream in(entry.path(), std::ios::binary);
      found[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return found;
  }

  qw::files::testing::TempFolder folder;
  std::string script = folder / "Pilot.fountain";
  FakeApp app;
  std::shared_ptr<qw::commands::testing::FakeDialogs> dialogs = std::make_shared<qw::commands::testing::FakeDialogs>();
  // Built from the real rows before SetUp registers any state. The states are looked up when a
  // command runs, which is why the calls in SetUp succeed.
  Dispatcher dispatcher{command_rows()};
  std::map<std::string, std::string> before;
};

// maybe_ kinds take null or a missing key; every other kind needs a value. The wrong values below
// follow that split.
enum class Kind { text, maybe_text, number, maybe_number, flag, texts, record };

// Values of each JSON type that an argument of the kind does not take.
std::vector<std::string> wrong_values(Kind kind) {
  // The plain text and number kinds add null to these lists, since only their maybe_ forms take
  // it. For numbers, -1, 1.5 and 1e3 are wrong because only an integer within u64 is taken.
  const std::vector<std::string> text_ones{"5", "1.5", "true", "[]", R"(["a"])", "{}", R"({"a":"b"})"};
  const std::vector<std::string> number_ones{R"("5")", "-1", "1.5", "1e3", "true", "[]", "[5]", "{}"};
  switch (kind) {
    case Kind::text: {
      auto values = text_ones;
      values.push_back("null");
      return values;
    }
    case Kind::maybe_text: return text_ones;
    case Kind::number: {
      auto values = number_ones;
      values.push_back("null");
      return values;
    }
    case Kind::maybe_number: return number_ones;
    case Kind::flag: return {R"("true")", "1", "0", "null", "[]", "{}", "[true]"};
    // [5] and [null] show that each element must be a text, not only the outer list.
    case Kind::texts: return {R"("a")", "[5]", "[null]", R"([["a"]])", R"({"0":"a"})", "null", "true"};
    // {} is refused as well, because the records read here need fields.
    case Kind::record: return {"5", R"("x")", "[]", "null", "true", "{}"};
  }
  return {};
}

struct CommandArgs {
  const char* name;
  std::vector<std::pair<std::string, Kind>> keys;  // in the row's order, each with the kind it takes
  std::string valid;                                 // the members of a body the command would take
};

// Keys must follow the row's order. Each body's first key is expected in the text when the body is
// not an object, and an earlier key left missing would be reported before the one under test. The
// valid members fill in the rest of each body.
const std::vector<CommandArgs>& commands_with_arguments() {
  using enum Kind;
  static const std::vector<CommandArgs> table{
      {"open_recent_file", {{"path", text}}, R"("path":"/x.fountain")"},
      {"save_file",
       {{"path", text}, {"contents", maybe_text}, {"expectedModifiedMs", maybe_number}, {"overwriteChanged", flag},
        {"uploadId", maybe_number}},
       R"("path":"/x.fountain","contents":"x","overwriteChanged":true)"},
      {"save_file_as", {{"contents", maybe_text}, {"suggestedName", text}, {"uploadId", maybe_number}},
       R"("contents":"x","suggestedName":"x")"},
      {"file_modified", {{"path", text}}, R"("path":"/x.fountain")"},
      {"write_recovery",
       {{"contents", maybe_text}, {"path", maybe_text}, {"name", maybe_text}, {"baseModifiedMs", maybe_number},
        {"savedAtMs", number}, {"uploadId", maybe_number}},
       R"("contents":"x","savedAtMs":2)"},
      {"text_upload_begin", {{"purpose", text}}, R"("purpose":"save")"},
      {"set_last_script", {{"path", maybe_text}}, R"("path":null)"},
      {"clipboard_set_text", {{"uploadId", number}}, R"("uploadId":1)"},
      {"clipboard_take_text", {{"readId", number}, {"from", number}}, R"("readId":1,"from":0)"},
      {"sync_get_draft", {{"id", text}}, R"("id":"d")"},
      {"sync_create_draft", {{"draft", record}}, R"("draft":{"title":"T","fountainSource":"x"})"},
      {"sync_push", {{"request", record}}, R"("request":{"id":"d","fountainSource":"x","baseUpdatedAt":"t"})"},
      {"sync_link_get", {{"path", text}}, R"("path":"/x.fountain")"},
      {"sync_link_set", {{"path", text}, {"link", record}}, R"("path":"/x.fountain","link":{})"},
      {"sync_link_remove", {{"path", text}}, R"("path":"/x.fountain")"},
      {"sync_linked_paths", {{"paths", texts}}, R"("paths":[])"},
      {"sync_paired_files", {{"draftIds", texts}}, R"("draftIds":[])"},
      {"sync_save_draft_as", {{"suggestedName", text}, {"contents", text}}, R"("suggestedName":"x","contents":"x")"},
      {"sync_save_copy", {{"path", text}, {"suggestedName", text}, {"contents", text}},
       R"("path":"/x.fountain","suggestedName":"x","contents":"x")"},
      {"sync_save_copy_as", {{"path", text}, {"suggestedName", text}, {"contents", text}},
       R"("path":"/x.fountain","suggestedName":"x","contents":"x")"},
      {"sync_session_check_in", {{"id", text}, {"wantsEdit", flag}, {"takeOver", flag}},
       R"("id":"d","wantsEdit":true,"takeOver":false)"},
      {"sync_session_leave", {{"id", text}}, R"("id":"d")"},
  };
  return table;
}

TEST_F(WrongBodies, EveryArgumentOfAWrongTypeIsRefusedAndNothingIsWritten) {
  for (const CommandArgs& command : commands_with_arguments()) {
    for (const auto& [key, kind] : command.keys) {
      for (const std::string& value : wrong_values(kind)) {
        // The wrong value first, then the valid members (a repeated key's later value wins, so
        // the valid body's own value for the key is left out).
        std::string body = "{\"" + key + "\":" + value;
        auto valid = qw::records::parse_json("{" + command.valid + "}");
        ASSERT_TRUE(valid) << command.name;
        // Copies the valid members, re-encoded from their parsed values, after the wrong one.
        for (const auto& member : *valid->as_object()) {
          if (member.key == key) continue;
          body += ",\"" + member.key + "\":" + qw::records::to_json(member.value);
        }
        body += "}";
        SCOPED_TRACE(std::string(command.name) + " " + body);
        const std::string answer = send(command.name, body);
        // Only the prefix naming the key and the command is fixed; the reason that follows depends
        // on the kind.
        EXPECT_EQ(answer.rfind("error \"invalid args `" + key + "` for command `" + command.name + "`: ", 0), 0u)
            << answer;
      }
    }
  }
  // Beyond the error texts, no file changed, no file dialog was asked for, and no command asked
  // the app to exit.
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(dialogs->file_requests.empty());
  EXPECT_TRUE(app.exits.empty());
}

// A body that is JSON but no object of arguments: taken for an empty one, it ran set_last_script,
// which forgot the last script.
TEST_F(WrongBodies, ABodyThatIsNoObjectIsRefusedByEveryCommandThatReadsArguments) {
  for (const CommandArgs& command : commands_with_arguments()) {
    const std::string& first = command.keys.front().first;
    // Each non-object body is refused naming the command's first key, even an array that holds a
    // valid object of arguments.
    for (const std::string& body : std::vector<std::string>{"null", "5", R"("text")", "true", "[]", "[{" + command.valid + "}]"}) {
      SCOPED_TRACE(std::string(command.name) + " " + body);
      const std::string answer = send(command.name, body);
      EXPECT_EQ(answer.rfind("error \"invalid args `" + first + "` for command `" + command.name + "`: invalid type: ", 0),
                0u)
          << answer;
      EXPECT_NE(answer.find(", expected a map of arguments"), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(dialogs->file_requests.empty());
}

// The commands that take raw bytes refuse JSON; an empty body, which reads as {}, lacks what each
// command needs; extra members are ignored (the page may send more than a command reads).
TEST_F(WrongBodies, RawCommandsRefuseJsonAndAnEmptyObjectLacksItsArguments) {
  for (const char* name : {"save_export", "text_upload_append"}) {
    // A JSON object is refused by the commands that take raw bytes.
    EXPECT_EQ(send(name, R"({"bytes":[1,2]})").rfind("error \"", 0), 0u) << name;
  }
  for (const CommandArgs& command : commands_with_arguments()) {
    // Commands whose keys are all maybe_ kinds take {} and are skipped; set_last_script is one of
    // them.
    const bool all_optional = std::all_of(command.keys.begin(), command.keys.end(), [](const auto& key) {
      return key.second == Kind::maybe_text || key.second == Kind::maybe_number;
    });
    if (all_optional) continue;
    EXPECT_EQ(send(command.name, "{}").rfind("error \"", 0), 0u) << command.name;
  }
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(dialogs->file_requests.empty());
  // Extra members are ignored at any depth, and with no paths the real handler answers an empty
  // list.
  EXPECT_EQ(send("sync_linked_paths", R"({"paths":[],"extra":{"nested":[1,{"deep":null}]}})"), "ok []");
}

}  // namespace
