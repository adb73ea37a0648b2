/*
 * Checks the three state files against what lands on disk: the recent-files list with its
 * in-memory writable set (FileAccess), the recovery copy (RecoveryStore) and the last-script
 * record. Each case gets a fresh TempFolder, seeds it with exact bytes through write_bytes, runs
 * the code under test and compares results, or the file's bytes through read_bytes. Damaged or
 * missing files must read as empty or absent, and loading must write nothing. The last test makes
 * each state file a pipe or a terminal and reads it on a thread, so a blocking read shows up as a
 * timeout instead of a hung run.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "files/file_access.h"
#include "files/last_script.h"
#include "files/recovery_store.h"
#include "files/tests/temp_folder.h"
#include "log/log.h"

namespace qw::files {
namespace {

using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Builds "/s/<n>.fountain" for each n from `from` to `to` inclusive, in rising order; the list is
// empty when from is greater than to.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> paths;
  for (int i = from; i <= to; ++i) paths.push_back("/s/" + std::to_string(i) + ".fountain");
  return paths;
}

TEST(FileAccess, DamagedOrMissingListIsEmpty) {
  // Each document is broken in another way: empty, a number where the list belongs, not JSON, a
  // valid object followed by extra text, and stray bytes before the brace. Every one must load as
  // an empty list that allows nothing.
  const std::string documents[] = {"", "{\"paths\": 3}", "plain text", "{\"paths\": [\"/s/a\"]} trailing",
                                   "\xFF\xFE{"};
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    TempFolder folder;
    write_bytes(folder / "recent-files.json", document);
    const auto access = FileAccess::load(folder / "recent-files.json");
    EXPECT_TRUE(access->recent().empty());
    EXPECT_FALSE(access->is_allowed("/s/a"));
    EXPECT_EQ(read_bytes(folder / "recent-files.json"), document);  // loading writes nothing
  }
  // With no file at all the list is also empty, and the load must not create the file, so the
  // folder stays empty.
  TempFolder folder;
  EXPECT_TRUE(FileAccess::load(folder / "recent-files.json")->recent().empty());
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

TEST(FileAccess, ListIsReadAsItStandsAndTrimmedByTheFirstRemember) {
  TempFolder folder;
  std::string document = "{\"paths\":[";
  // Twelve distinct paths plus a repeat of the first make the 13 entries the load keeps unchecked.
  for (int i = 1; i <= 12; ++i) document += (i > 1 ? ",\"/s/" : "\"/s/") + std::to_string(i) + ".fountain\"";
  document += ",\"/s/1.fountain\"]}";
  write_bytes(folder / "recent-files.json", document);

  const auto access = FileAccess::load(folder / "recent-files.json");
  EXPECT_EQ(access->recent().size(), 13u);  // duplicates and length are not checked on load
  EXPECT_TRUE(access->is_allowed("/s/12.fountain"));

  // remember puts the new path first and caps the list at ten, so what remains is the new path
  // followed by 1 through 9; entries 10 to 12 and the repeat fall off.
  access->remember("/s/new.fountain");
  std::vector<std::string> expected = {"/s/new.fountain"};
  for (const auto& path : numbered(1, 9)) expected.push_back(path);
  EXPECT_EQ(access->recent(), expected);
}

TEST(FileAccess, RememberMovesToFrontCapsAtTenAndWritesPretty) {
  TempFolder folder;
  const auto access = FileAccess::load(folder / "recent-files.json");
  for (const auto& path : numbered(1, 3)) access->remember(path);
  // The file is rewritten after each remember: newest first, two spaces per level, no trailing
  // newline.
  EXPECT_EQ(read_bytes(folder / "recent-files.json"),
            "{\n  \"paths\": [\n    \"/s/3.fountain\",\n    \"/s/2.fountain\",\n    \"/s/1.fountain\"\n  ]\n}");

  // The third entry, spelled differently, moves to the front; nothing grows.
  access->remember("/s//./1.fountain");
  // The list keeps the new spelling, not the earlier one, and still has three entries.
  EXPECT_EQ(access->recent(), (std::vector<std::string>{"/s//./1.fountain", "/s/3.fountain", "/s/2.fountain"}));

  // Eight more make eleven distinct paths, so the oldest, /s/2, drops: the front is 11, then 10
  // down to 4, then the respelled 1, then 3 at the back.
  for (const auto& path : numbered(4, 11)) access->remember(path);
  const auto recent = access->recent();
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front(), "/s/11.fountain");
  EXPECT_EQ(recent.back(), "/s/3.fountain");
  // A fresh load of the rewritten file must give back the same ten, in the same order.
  EXPECT_EQ(FileAccess::load(folder / "recent-files.json")->recent(), recent);

  // Dropped from the list, still writable until the program ends.
  EXPECT_TRUE(access->is_allowed("/s/2.fountain"));
  // A fresh load builds its writable set from the file alone, so the dropped path is not allowed
  // there.
  EXPECT_FALSE(FileAccess::load(folder / "recent-files.json")->is_allowed("/s/2.fountain"));
}

TEST(FileAccess, WritableSetComparesPaths) {
  TempFolder folder;
  const auto access = FileAccess::load(folder / "recent-files.json");
  access->allow("/home/writer/A.fountain");
  // Doubled slashes, a trailing slash and "." parts still match; letter case and ".." parts do
  // not.
  EXPECT_TRUE(access->is_allowed("/home//writer/A.fountain/"));
  EXPECT_TRUE(access->is_allowed("/home/writer/./A.fountain"));
  EXPECT_FALSE(access->is_allowed("/home/writer/a.fountain"));
  EXPECT_FALSE(access->is_allowed("/home/x/../writer/A.fountain"));
  EXPECT_TRUE(access->recent().empty());  // allow alone does not list the file
}

TEST(FileAccess, FailedWriteIsLoggedAndTheListKept) {
  TempFolder folder;
  // The list's folder does not exist, so every write of the file fails.
  const auto access = FileAccess::load(folder / "missing-folder/recent-files.json");
  log::Capture capture;
  access->remember("/s/A.fountain");
  // The change stays in memory even though it was not saved, and the failure is logged under the
  // commands target with the system's error text.
  EXPECT_EQ(access->recent(), std::vector<std::string>{"/s/A.fountain"});
  EXPECT_TRUE(access->is_allowed("/s/A.fountain"));
  EXPECT_TRUE(capture.contains("[quorvallen_writer_lib::commands]"));
  EXPECT_TRUE(capture.contains("recent files not saved: No such file or directory (os error 2)"));
}

TEST(FileAccess, ExistingRecentSkipsMissingFilesAndFolders) {
  TempFolder folder;
  const auto access = FileAccess::load(folder / "recent-files.json");
  write_bytes(folder / "A.fountain", "a");
  write_bytes(folder / "B.fountain", "b");
  ::mkdir((folder / "C.fountain").c_str(), 0755);
  // C.fountain is a folder, and B.fountain is removed after being remembered, so the list reads C,
  // B, A.
  for (const char* name : {"A.fountain", "B.fountain", "C.fountain"}) access->remember(folder / name);
  ::unlink((folder / "B.fountain").c_str());

  // existing_recent keeps only entries that exist and are not folders, while recent() still holds
  // all three.
  EXPECT_EQ(access->existing_recent(), std::vector<std::string>{folder / "A.fountain"});
  EXPECT_EQ(access->recent().size(), 3u);
  // Recreating B makes it count again, in its list place ahead of A.
  write_bytes(folder / "B.fountain", "b again");
  EXPECT_EQ(access->existing_recent(), (std::vector<std::string>{folder / "B.fountain", folder / "A.fountain"}));
}

TEST(RecoveryStore, WriteReadAndClear) {
  TempFolder folder;
  const RecoveryStore store{folder / "recovery.json"};
  EXPECT_EQ(read_recovery(store), std::nullopt);
  EXPECT_TRUE(clear_recovery(store).has_value());  // nothing there counts as removed

  const records::Recovery copy{"INT. HOUSE", std::nullopt, std::nullopt, std::nullopt, 42};
  ASSERT_TRUE(write_recovery(store, copy).has_value());
  // The copy is written as compact JSON in field order, with each empty optional field written as
  // null.
  EXPECT_EQ(read_bytes(store.path),
            "{\"contents\":\"INT. HOUSE\",\"path\":null,\"name\":null,\"baseModifiedMs\":null,\"savedAtMs\":42}");
  EXPECT_EQ(read_recovery(store), copy);

  const records::Recovery second{"EXT. ROAD", "/s/A.fountain", "A.fountain", 7, 43};
  ASSERT_TRUE(write_recovery(store, second).has_value());
  EXPECT_EQ(read_recovery(store), second);
  // Two writes leave recovery.json alone in the folder, with no other files beside it.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"recovery.json"});

  ASSERT_TRUE(clear_recovery(store).has_value());
  EXPECT_EQ(read_recovery(store), std::nullopt);
}

TEST(RecoveryStore, DamagedCopyCountsAsNone) {
  // An empty file, JSON cut off mid-string and an object missing the other fields all read as no
  // copy.
  for (const std::string document : {"", "{\"contents\":\"half", "{\"contents\":\"x\"}"}) {
    SCOPED_TRACE(document);
    TempFolder folder;
    write_bytes(folder / "recovery.json", document);
    EXPECT_EQ(read_recovery(RecoveryStore{folder / "recovery.json"}), std::nullopt);
  }
}

TEST(RecoveryStore, FailedWriteAnswersTheErrorText) {
  TempFolder folder;
  const RecoveryStore store{folder / "gone/recovery.json"};
  // The missing parent folder makes the write fail, and the error holds the system's text alone.
  const auto written = write_recovery(store, records::Recovery{"x", std::nullopt, std::nullopt, std::nullopt, 1});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().text, "No such file or directory (os error 2)");
}

TEST(LastScript, StoredPathMustBeSetAndAllowed) {
  struct Case {
    std::string document;
    std::optional<std::string> stored;
  };
  // Null, empty, blank and non-JSON all mean nothing stored, while a path with a leading space is
  // returned unchanged: only an all-blank path is refused.
  const Case cases[] = {
      {"{\"path\":null}", std::nullopt},
      {"{\"path\":\"   \"}", std::nullopt},
      {"{\"path\":\"\"}", std::nullopt},
      {"not json", std::nullopt},
      {"{\"path\":\" /s/A.fountain\"}", " /s/A.fountain"},  // kept as it stands
      {"{\"path\":\"/s/A.fountain\"}", "/s/A.fountain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    TempFolder folder;
    write_bytes(folder / "last-script.json", c.document);
    EXPECT_EQ(read_last_script(folder / "last-script.json"), c.stored);
  }

  TempFolder folder;
  write_bytes(folder / "last-script.json", "{\"path\":\"/s/A.fountain\"}");
  const auto access = FileAccess::load(folder / "recent-files.json");
  // allowed_last_script also needs the stored path in the writable set, so it answers nullopt
  // until allow adds it.
  EXPECT_EQ(allowed_last_script(*access, folder / "last-script.json"), std::nullopt);
  access->allow("/s/A.fountain");
  EXPECT_EQ(allowed_last_script(*access, folder / "last-script.json"), "/s/A.fountain");
}

// A state file that is a named pipe with no writer, or a terminal device with nothing typed, must
// read as missing at once instead of holding up the start.
TEST(StateFiles, PipesAndDevicesReadAsMissingWithoutWaiting) {
  struct Case {
    std::string name;
    std::function<bool(const std::string& folder)> read_finds_nothing;
  };
  const Case cases[] = {
      {"recent-files.json",
       [](const std::string& f) { return FileAccess::load(f + "/recent-files.json")->recent().empty(); }},
      {"recovery.json", [](const std::string& f) { return !read_recovery(RecoveryStore{f + "/recovery.json"}); }},
      {"last-script.json", [](const std::string& f) { return !read_last_script(f + "/last-script.json"); }},
  };
  for (const Case& c : cases) {
    // Each file is tried as a FIFO with no writer and as a symlink to a pseudo-terminal's device
    // that nothing writes to.
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(c.name + (pipe ? " as a pipe" : " as a terminal"));
      TempFolder folder;
      const std::string path = folder / c.name;
      int terminal = -1;
      if (pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else {
        // posix_openpt, grantpt and unlockpt make the terminal's device openable, and ptsname
        // names it for the symlink.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        ASSERT_EQ(::symlink(::ptsname(terminal), path.c_str()), 0);
      }
      std::promise<bool> answer;
      auto answered = answer.get_future();
      // The read runs on its own thread so the test can time it; the promise carries the answer
      // back.
      std::thread reader([&] { answer.set_value(c.read_finds_nothing(folder.path())); });
      // Twenty seconds only bounds the wait: a read that does not block answers far sooner.
      const bool in_time = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
      // Let a reader stuck on the pipe or the terminal go, so that the test can end.
      if (pipe && !in_time) {
        // Opening the write end without blocking gives a reader stuck in opening the FIFO its
        // writer; closing it again then gives that reader end of file. When no reader holds the
        // FIFO the open fails and is skipped.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
      // Closing the terminal's master end lets a reader waiting on its device return.
      if (terminal >= 0) ::close(terminal);
      // join must come after both release steps, or a stuck reader would hold the test forever.
      reader.join();
      EXPECT_TRUE(in_time) << "the read waited on the pipe or terminal";
      // get follows join, so the answer is set by now even when it came late.
      EXPECT_TRUE(answered.get());
    }
  }
}

}  // namespace
}  // namespace qw::files
