/*
 * Tests the file commands from file_command_rows end to end, going through the same dispatcher the
 * page uses. Most tests build an IPC request, hand it to the Dispatcher with a recording
 * responder, and run every queued task. They then compare the answer text, and sometimes the bytes
 * left on disk. Each test first registers the file states against a fresh temporary folder.
 * Chooser outcomes must be queued in FakeDialogs before the call that opens the chooser, and each
 * queued choice is used up by that call.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/tests/fake_dialogs.h"
#include "commands/file_rows.h"
#include "files/disk.h"
#include "files/file_access.h"
#include "files/tests/temp_folder.h"
#include "lib/tests/fake_app.h"
#include "records/json_value.h"

namespace qw::commands {
namespace {

using files::testing::read_bytes;
using files::testing::TempFolder;
using files::testing::write_bytes;
using shell::testing::FakeApp;
using shell::testing::RecordingResponder;
using testing::FakeDialogs;

// Handlers send events through the application as JSON text; a parsed value is not a payload.
template <class Payload>
concept EmitTakes = requires(shell::AppHandle& app, const Payload& payload) { app.emit("event", payload); };
// Checked at compile time, so a change that let emit accept a JsonValue would stop the build
// rather than fail at run time.
static_assert(EmitTakes<std::string> && EmitTakes<const char*>);
static_assert(!EmitTakes<records::JsonValue>);

// Each test gets its own temp folder, fake app, dialogs and dispatcher, so stored files and recent
// lists never leak between tests.
class WiredCommands : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeApp app;
  // The test keeps this pointer so it can queue choices and read file_requests after a copy of it
  // is handed to the app's states in SetUp.
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  shell::Dispatcher dispatcher{file_command_rows()};

  // Data and logs point into the temp folder, so files the commands store, such as recovery.json
  // and last-script.json, land there. The ASSERTs end the test at once if registration is refused.
  void SetUp() override {
    app.data = folder.path();
    app.logs = folder / "logs";
    ASSERT_TRUE(register_file_states(app.states(), folder.path()).has_value());
    ASSERT_TRUE(app.states().manage(std::shared_ptr<Dialogs>(dialogs)));
  }

  // One argument: a text, a number, a flag or null.
  struct Arg {
    // These constructors are not explicit, so entries like {"savedAtMs", 5} convert on their own.
    // Without the const char* overload, a string literal would take the built-in conversion to
    // bool in preference to std::string.
    Arg(const char* text) : value(text) {}
    Arg(const std::string& text) : value(text) {}
    Arg(int number) : value(number) {}
    Arg(bool flag) : value(flag) {}
    Arg(std::nullptr_t) {}
    records::JsonValue value;
  };

  // The answer as the page receives it: "ok <json>" or "error <json>".
  std::string call(const std::string& name, std::initializer_list<std::pair<const char*, Arg>> args = {}) {
    shell::IpcRequest request;
    request.name = name;
    records::JsonObject members;
    for (const auto& [key, arg] : args) members.push_back({key, arg.value});
    request.payload = records::JsonValue(std::move(members));
    return send(request);
  }
  // invoke_handler must find a handler for the name. run_all then drains the tasks that handlers
  // queue, so work done off the main loop has answered before answered() is checked.
  std::string send(const shell::IpcRequest& request) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(dispatcher.invoke_handler(request, responder, app));
    app.runner.run_all();
    EXPECT_TRUE(responder->answered());
    return (responder->ok ? "ok " : "error ") + responder->json;
  }
  // Sets both access and modification time to whole seconds, so 1'700'000'000 s shows up in
  // answers as 1700000000000 ms. A failing call is not checked.
  void set_time(const std::string& path, std::int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
};

// Reading before any write gives null. Fields left out of a write come back as null. A second
// clear with nothing stored still answers ok.
TEST_F(WiredCommands, RecoveryCommandsAnswerTheirJson) {
  EXPECT_EQ(call("read_recovery"), "ok null");
  EXPECT_EQ(call("write_recovery", {{"contents", "FADE IN:"}, {"savedAtMs", 5}}), "ok null");
  EXPECT_EQ(call("read_recovery"),
            "ok {\"contents\":\"FADE IN:\",\"path\":null,\"name\":null,\"baseModifiedMs\":null,\"savedAtMs\":5}");
  EXPECT_EQ(call("write_recovery", {{"contents", "x"}, {"path", "/s/A.fountain"}, {"name", "A.fountain"},
                                    {"baseModifiedMs", 7}, {"savedAtMs", 8}}),
            "ok null");
  EXPECT_EQ(call("read_recovery"),
            "ok {\"contents\":\"x\",\"path\":\"/s/A.fountain\",\"name\":\"A.fountain\",\"baseModifiedMs\":7,"
            "\"savedAtMs\":8}");
  EXPECT_EQ(call("clear_recovery"), "ok null");
  EXPECT_EQ(call("clear_recovery"), "ok null");
  EXPECT_EQ(call("read_recovery"), "ok null");
}

TEST_F(WiredCommands, RecoveryWorkRunsOnATaskAndAnswersWhenItIsDone) {
  const std::string copy = folder / "recovery.json";
  shell::IpcRequest request;
  request.name = "write_recovery";
  // Built by hand rather than through call, because call would run the tasks before the responder
  // could be inspected.
  request.payload = records::JsonValue(records::JsonObject{{"contents", records::JsonValue("FADE IN:")},
                                                           {"savedAtMs", records::JsonValue(5)}});
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatcher.invoke_handler(request, responder, app));
  // Taken on the main loop, written on a task: no answer, and nothing on disk, before it runs.
  EXPECT_FALSE(responder->answered());
  EXPECT_FALSE(std::filesystem::exists(copy));
  app.runner.run_all();
  EXPECT_EQ((responder->ok ? "ok " : "error ") + responder->json, "ok null");
  // The responder must be answered exactly once, not once per queued step.
  EXPECT_EQ(responder->deliveries, 1);

  // A write that fails is answered as a failure, never as done; the copy's later work goes on.
  ASSERT_TRUE(std::filesystem::remove(copy));
  // A non-empty directory now sits where the copy is written, so the write cannot replace it.
  std::filesystem::create_directories(folder / "recovery.json/taken");
  const std::string failed = call("write_recovery", {{"contents", "lost?"}, {"savedAtMs", 6}});
  // rfind at position 0 is a starts-with check; the message itself is left free.
  EXPECT_EQ(failed.rfind("error \"", 0), 0u) << failed;
  // The old copy was removed above, so null here shows the failed write left no partial copy.
  EXPECT_EQ(call("read_recovery"), "ok null");
  std::filesystem::remove_all(copy);
  EXPECT_EQ(call("write_recovery", {{"contents", "kept"}, {"savedAtMs", 7}}), "ok null");
  EXPECT_NE(call("read_recovery").find("\"contents\":\"kept\""), std::string::npos);
}

TEST_F(WiredCommands, OpenSaveAndTheRecentList) {
  const std::string path = folder / "Act 1.fountain";
  write_bytes(path, "INT. HOUSE - DAY");
  set_time(path, 1'700'000'000);

  EXPECT_EQ(call("recent_files"), "ok []");
  // Before a chooser has opened the file, both the recent list and the modified-time lookup refuse
  // the path.
  EXPECT_EQ(call("open_recent_file", {{"path", path}}), "error \"That file is not in your recent files.\"");
  EXPECT_EQ(call("file_modified", {{"path", path}}), "error \"That file is not open.\"");

  dialogs->choices.push_back(FakeDialogs::pick(path));
  EXPECT_EQ(call("open_file_dialog"), "ok {\"path\":\"" + path +
                                          "\",\"name\":\"Act 1.fountain\",\"contents\":\"INT. HOUSE - DAY\","
                                          "\"modifiedMs\":1700000000000}");
  EXPECT_EQ(call("recent_files"), "ok [{\"path\":\"" + path + "\",\"name\":\"Act 1.fountain\"}]");
  EXPECT_EQ(call("file_modified", {{"path", path}}), "ok 1700000000000");

  // An expected time of 1 does not match the disk's 1700000000000. With overwriteChanged false,
  // the save reports the disk time instead of writing.
  EXPECT_EQ(call("save_file", {{"path", path}, {"contents", "new"}, {"expectedModifiedMs", 1}, {"overwriteChanged", false}}),
            "ok {\"kind\":\"changedOnDisk\",\"diskModifiedMs\":1700000000000}");
  // Overwriting without an expected time succeeds. The new time is read back from disk because the
  // write itself changes it.
  const std::string saved = call("save_file", {{"path", path}, {"contents", "new"}, {"overwriteChanged", true}});
  EXPECT_EQ(saved, "ok {\"kind\":\"saved\",\"path\":\"" + path + "\",\"name\":\"Act 1.fountain\",\"modifiedMs\":" +
                       std::to_string(*files::file_modified_ms(path)) + "}");
  EXPECT_EQ(read_bytes(path), "new");

  dialogs->choices.push_back(FakeDialogs::cancel());
  // A cancelled chooser answers ok with null, not an error.
  EXPECT_EQ(call("save_file_as", {{"contents", "x"}, {"suggestedName", "Act 2.fountain"}}), "ok null");
  dialogs->choices.push_back(FakeDialogs::cancel());
  EXPECT_EQ(call("open_file_dialog"), "ok null");

  // The list is saved and read back by the next start's access state.
  shell::StateRegistry next_start;
  register_file_states(next_start, folder.path());
  EXPECT_TRUE(next_start.get<files::FileAccess>()->is_allowed(path));
}

TEST_F(WiredCommands, SavesTakeALongTextFromItsUpload) {
  const std::string path = folder / "Long.fountain";
  write_bytes(path, "old");
  set_time(path, 1'700'000'000);
  dialogs->choices.push_back(FakeDialogs::pick(path));
  ASSERT_EQ(call("open_file_dialog").rfind("ok ", 0), 0u);

  // text_upload_begin answers "ok <id>", and substr(3) keeps just the id text. Each piece goes as
  // a raw body carrying that id in the x-upload-id header. The id is returned as an int for the
  // uploadId argument.
  const auto upload = [&](const std::vector<std::string>& pieces) {
    const std::string id = call("text_upload_begin", {{"purpose", "save"}}).substr(3);
    for (const auto& piece : pieces) {
      shell::IpcRequest request;
      request.name = "text_upload_append";
      request.payload = shell::RawBody{piece};
      request.headers = {{"x-upload-id", id}};
      EXPECT_EQ(send(request), "ok null");
    }
    return std::stoi(id);
  };

  // The checks of a save hold as they do for a text sent whole: a change on disk is reported
  // and nothing is written.
  const int first = upload({"FADE IN:\n", "\xC3\xA9t\xC3\xA9"});
  EXPECT_EQ(call("save_file", {{"path", path}, {"uploadId", first}, {"expectedModifiedMs", 1}, {"overwriteChanged", false}}),
            "ok {\"kind\":\"changedOnDisk\",\"diskModifiedMs\":1700000000000}");
  EXPECT_EQ(read_bytes(path), "old");
  // The save took the upload: naming it again is refused, never a silent empty save.
  EXPECT_EQ(call("save_file", {{"path", path}, {"uploadId", first}, {"overwriteChanged", true}}),
            "error \"The text to save did not arrive whole. Try again.\"");
  EXPECT_EQ(read_bytes(path), "old");

  const int second = upload({"FADE IN:\n", "\xC3\xA9t\xC3\xA9"});
  EXPECT_EQ(call("save_file", {{"path", path}, {"uploadId", second}, {"overwriteChanged", true}}).rfind("ok {\"kind\":\"saved\"", 0),
            0u);
  EXPECT_EQ(read_bytes(path), "FADE IN:\n\xC3\xA9t\xC3\xA9");

  // Neither contents nor an upload is named, which draws the same refusal as a used-up upload.
  EXPECT_EQ(call("save_file", {{"path", path}, {"overwriteChanged", true}}),
            "error \"The text to save did not arrive whole. Try again.\"");
  EXPECT_EQ(call("text_upload_begin", {{"purpose", "other"}}), "error \"Unknown upload purpose.\"");
  // A JSON payload is refused; append takes only a raw body.
  EXPECT_EQ(call("text_upload_append", {{"x", "y"}}), "error \"Text pieces must be sent as a raw body.\"");

  const int copy = upload({"unsaved ", "text"});
  // Recovery writes also take an upload, joined here as "unsaved text".
  EXPECT_EQ(call("write_recovery", {{"uploadId", copy}, {"savedAtMs", 5}}), "ok null");
  EXPECT_NE(call("read_recovery").find("\"contents\":\"unsaved text\""), std::string::npos);
}

TEST_F(WiredCommands, LastScriptIsStoredAndReopened) {
  const std::string path = folder / "Act 1.fountain";
  write_bytes(path, "FADE IN:");
  set_time(path, 1'600'000'000);

  // With nothing stored yet, reopening answers kind none.
  EXPECT_EQ(call("reopen_last_script"), "ok {\"kind\":\"none\"}");
  // Only a path the chooser has opened can be noted. A null note is accepted and written to
  // last-script.json.
  EXPECT_EQ(call("set_last_script", {{"path", path}}), "error \"That file is not open.\"");
  EXPECT_EQ(call("set_last_script", {{"path", nullptr}}), "ok null");
  EXPECT_EQ(read_bytes(folder / "last-script.json"), "{\"path\":null}");

  dialogs->choices.push_back(FakeDialogs::pick(path));
  ASSERT_EQ(call("open_file_dialog").rfind("ok {", 0), 0u);
  EXPECT_EQ(call("set_last_script", {{"path", path}}), "ok null");
  EXPECT_EQ(call("reopen_last_script"), "ok {\"kind\":\"opened\",\"path\":\"" + path +
                                            "\",\"name\":\"Act 1.fountain\",\"contents\":\"FADE IN:\","
                                            "\"modifiedMs\":1600000000000}");
  ::unlink(path.c_str());
  // Once the file is gone, the note still gives back its path and name, with kind missing.
  EXPECT_EQ(call("reopen_last_script"),
            "ok {\"kind\":\"missing\",\"path\":\"" + path + "\",\"name\":\"Act 1.fountain\"}");
}

// The page's last-script note is what tells the choosers where the open script is.
TEST_F(WiredCommands, SaveAsStartsBesideTheScriptThePageNoted) {
  std::filesystem::create_directories(folder / "scripts");
  const std::string path = folder / "scripts/Act 1.fountain";
  write_bytes(path, "FADE IN:");
  dialogs->choices.push_back(FakeDialogs::pick(path));
  ASSERT_EQ(call("open_file_dialog").rfind("ok {", 0), 0u);
  // Opening a file alone does not move the chooser's starting folder.
  EXPECT_NE(dialogs->file_requests.back().folder, folder / "scripts");

  EXPECT_EQ(call("set_last_script", {{"path", path}}), "ok null");
  EXPECT_EQ(call("save_file_as", {{"contents", "x"}, {"suggestedName", "Act 1.fountain"}}), "ok null");
  EXPECT_EQ(dialogs->file_requests.back().folder, folder / "scripts");

  EXPECT_EQ(call("set_last_script", {{"path", nullptr}}), "ok null");
  EXPECT_EQ(call("save_file_as", {{"contents", "x"}, {"suggestedName", "Untitled.fountain"}}), "ok null");
  // After the note is cleared, the chooser starts somewhere else, but always in a folder that
  // exists.
  EXPECT_NE(dialogs->file_requests.back().folder, folder / "scripts");
  EXPECT_TRUE(std::filesystem::is_directory(dialogs->file_requests.back().folder));
}

// A shared object registered twice would leave one of the two unused: registration refuses it.
TEST_F(WiredCommands, RegisteringTheFileStatesTwiceIsRefused) {
  // SetUp already registered the states once, so this second call must fail and name the first
  // repeated state.
  const auto again = register_file_states(app.states(), folder.path());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "the shared state `access` was registered twice");
}

TEST_F(WiredCommands, SaveExportReadsTheRawBodyAndHeaders) {
  shell::IpcRequest request;
  request.name = "save_export";
  // With no payload at all, the raw-body check is the first refusal.
  EXPECT_EQ(send(request), "error \"Export bytes must be sent as a raw body.\"");

  request.payload = shell::RawBody{"%PDF bytes"};
  // A raw body without the x-export-kind header is refused before any chooser opens.
  EXPECT_EQ(send(request), "error \"Export request did not say what kind of file to write.\"");

  // The name header is percent-encoded and arrives decoded in both the chooser's suggestion and
  // the answer. Picking a path without an extension still writes Act 1.pdf.
  request.headers = {{"x-export-kind", "pdf"}, {"x-export-name", "Act%201.pdf"}};
  dialogs->choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  EXPECT_EQ(send(request), "ok \"Act 1.pdf\"");
  EXPECT_EQ(read_bytes(folder / "Act 1.pdf"), "%PDF bytes");
  EXPECT_EQ(dialogs->file_requests.back().suggested_name, "Act 1.pdf");

  dialogs->choices.push_back(FakeDialogs::cancel());
  // The same request with a cancelled chooser answers ok null and writes nothing new.
  EXPECT_EQ(send(request), "ok null");
}

}  // namespace
}  // namespace qw::commands
