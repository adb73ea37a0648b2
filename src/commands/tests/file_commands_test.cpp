/*
 * Tests the file commands on a real temporary folder, with a FileAccess loaded from a recent-files
 * JSON there and FakeDialogs standing for the writer. Each test queues chooser picks and question
 * answers, calls a command, then checks its result, the bytes on disk and what the fake was asked.
 * File times are pinned with utimensat, so expected modification times are exact numbers. A thread
 * watching inotify, or a check blocked on a future, places another program's action inside a save
 * or a reopen.
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "commands/file_commands.h"
#include "commands/tests/fake_dialogs.h"
#include "files/disk.h"
#include "files/tests/temp_folder.h"

namespace qw::commands {
namespace {

using files::testing::read_bytes;
using files::testing::TempFolder;
using files::testing::write_bytes;
using testing::FakeDialogs;

class FileCommands : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, so recent-files.json, scripts and stamps never carry over from
  // one test to the next.
  TempFolder folder;
  std::unique_ptr<files::FileAccess> access = files::FileAccess::load(folder / "recent-files.json");
  FakeDialogs dialogs;
  // No documents folder, so choosers start at this home path unless a script's folder is known.
  DialogFolders folders{std::nullopt, "/home/writer"};

  // Writes the text to a file of that name in the temporary folder and returns its full path.
  std::string script(const std::string& name, const std::string& text) {
    write_bytes(folder / name, text);
    return folder / name;
  }
  void set_time(const std::string& path, std::int64_t ms) {
    // Both the access and the modification time are set; 1'700'000'000'123 ms splits into
    // {1'700'000'000 s, 123'000'000 ns}.
    struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(FileCommands, RecentFileNeedsAnEarlierOpen) {
  const std::string path = script("Act 1.fountain", "INT. HOUSE - DAY\n");
  // A fresh FileAccess lists nothing, so a path the writer never opened is refused.
  auto refused = open_recent_file(*access, {path});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_sentence(refused.error()), "That file is not in your recent files.");

  dialogs.choices.push_back(FakeDialogs::pick(path));
  // The queued pick is taken by the chooser the command opens.
  auto opened = open_file_dialog(dialogs, *access, folders);
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(opened->has_value());
  EXPECT_EQ((*opened)->path, path);
  EXPECT_EQ((*opened)->name, "Act 1.fountain");
  EXPECT_EQ((*opened)->contents, "INT. HOUSE - DAY\n");
  // The time returned is the one files::file_modified_ms reads from disk.
  EXPECT_EQ((*opened)->modified_ms, files::file_modified_ms(path));

  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  EXPECT_FALSE(dialogs.file_requests[0].saving);
  EXPECT_EQ(dialogs.file_requests[0].filter.name, "Screenplay");
  // Opening offers three extensions; Save As offers only fountain.
  EXPECT_EQ(dialogs.file_requests[0].filter.extensions, (std::vector<std::string>{"fountain", "spmd", "txt"}));

  // After the dialog open the same path is accepted as recent and is listed once, with its base
  // name.
  EXPECT_TRUE(open_recent_file(*access, {path}).has_value());
  EXPECT_EQ(recent_files(*access), (std::vector<records::RecentFile>{{path, "Act 1.fountain"}}));
}

TEST_F(FileCommands, OpenDialogCancelAndFailures) {
  dialogs.choices.push_back(FakeDialogs::cancel());
  // Cancel is a success holding an empty optional, not an error.
  auto cancelled = open_file_dialog(dialogs, *access, folders);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());

  // An error from the chooser itself passes through as the command's error.
  dialogs.choices.push_back(qw::unexpected(Refusal::not_local));
  auto remote = open_file_dialog(dialogs, *access, folders);
  ASSERT_FALSE(remote.has_value());
  EXPECT_EQ(error_sentence(remote.error()), "Only files on this computer can be chosen.");

  // A 20 MB file is refused before it is read and does not join the recent list.
  const std::string big = folder / "Huge.fountain";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  // ftruncate gives a 20'000'000-byte file without writing data, over the 16 MiB limit of
  // 16'777'216 bytes.
  ASSERT_EQ(::ftruncate(fd, 20'000'000), 0);
  ::close(fd);
  dialogs.choices.push_back(FakeDialogs::pick(big));
  auto too_large = open_file_dialog(dialogs, *access, folders);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(error_sentence(too_large.error()),
            "\u201CHuge.fountain\u201D is too large to be a script (over 16 MB), so Quorvallen Writer won't open it.");
  EXPECT_TRUE(access->recent().empty());
  // Refused before the path was remembered or allowed.
  EXPECT_FALSE(access->is_allowed(big));
}

TEST_F(FileCommands, SaveFileChecksTheTimeOnDisk) {
  // expected is the time the page last saw; overwrite asks to write whatever the disk holds;
  // delete_first removes the file before the save; writes says whether "new" must land.
  struct Case {
    std::string label;
    std::optional<std::uint64_t> expected;
    bool overwrite;
    bool delete_first;
    bool writes;
  };
  // The file is pinned at 1'700'000'000'000. Only "other time" without overwrite and with the file
  // still there gives ChangedOnDisk.
  const Case cases[] = {
      {"same time", 1'700'000'000'000u, false, false, true},
      {"other time", 1'600'000'000'000u, false, false, false},
      {"other time, overwrite asked", 1'600'000'000'000u, true, false, true},
      {"no expected time", std::nullopt, false, false, true},
      {"file deleted meanwhile", 1'600'000'000'000u, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = script("A.fountain", "old");
    set_time(path, 1'700'000'000'000);
    // Remembering the path lets save_file accept it.
    access->remember(path);
    // A deleted file has no time to compare, so the save goes ahead.
    if (c.delete_first) ::unlink(path.c_str());

    auto result = save_file(*access, SaveFileArgs{path, "new", c.expected, c.overwrite});
    ASSERT_TRUE(result.has_value());
    if (c.writes) {
      ASSERT_TRUE(std::holds_alternative<records::SavedFile>(*result));
      const auto& saved = std::get<records::SavedFile>(*result);
      EXPECT_EQ(saved.path, path);
      EXPECT_EQ(saved.name, "A.fountain");
      EXPECT_EQ(saved.modified_ms, files::file_modified_ms(path));
      EXPECT_EQ(read_bytes(path), "new");
    } else {
      ASSERT_TRUE(std::holds_alternative<records::ChangedOnDisk>(*result));
      // The time reported is the file's own, not the one the page expected.
      EXPECT_EQ(std::get<records::ChangedOnDisk>(*result).disk_modified_ms, 1'700'000'000'000u);
      EXPECT_EQ(read_bytes(path), "old");
    }
  }
}

// On a file system that keeps whole seconds, another program's edit within the second of the
// writer's open leaves the same time in milliseconds; the rest of the file's stamp tells.
TEST_F(FileCommands, SaveFileSeesAnotherProgramsEditWithinTheSameSecond) {
  struct Case {
    std::string label;
    // A rename, a longer rewrite and a same-size rewrite each leave a different trace in the
    // file's stamp.
    std::function<void(const std::string& path)> other_program;  // nothing: no edit
    bool writes;
  };
  const Case cases[] = {
      {"untouched", nullptr, true},
      {"replaced by a new file", [](const std::string& path) {
         write_bytes(path + ".new", "theirs");
         ::rename((path + ".new").c_str(), path.c_str());
       }, false},
      {"rewritten in place, longer", [](const std::string& path) { write_bytes(path, "their longer text"); }, false},
      {"rewritten in place, same size", [](const std::string& path) { write_bytes(path, "OLD"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = script("A.fountain", "old");
    set_time(path, 1'700'000'000'000);
    dialogs.choices.push_back(FakeDialogs::pick(path));
    auto opened = open_file_dialog(dialogs, *access, folders);
    ASSERT_TRUE(opened.has_value() && opened->has_value());
    // The open reports the pinned time, the value the save compares against.
    ASSERT_EQ((*opened)->modified_ms, 1'700'000'000'000u);

    std::string expected_text = "new";
    if (c.other_program) {
      // The status change time moves with the system's coarse clock: let it pass the open first.
      const std::int64_t opened_change = files::file_stamp(path)->changed_s * 1'000'000'000 +
                                         files::file_stamp(path)->changed_ns;
      for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Both sides are in nanoseconds since the epoch.
        if (now.tv_sec * 1'000'000'000 + now.tv_nsec > opened_change) break;
        std::this_thread::yield();
      }
      c.other_program(path);
      // Re-pinning the modification time makes it equal to the open's, so only other fields of the
      // stamp can reveal the edit.
      set_time(path, 1'700'000'000'000);  // the same whole second
      // The other program's text must survive, so it becomes what the file should hold after the
      // save.
      expected_text = read_bytes(path);
    }
    auto result = save_file(*access, SaveFileArgs{path, "new", (*opened)->modified_ms, false});
    ASSERT_TRUE(result.has_value());
    // Only the untouched file is written; every edit gives ChangedOnDisk.
    EXPECT_EQ(std::holds_alternative<records::SavedFile>(*result), c.writes);
    EXPECT_EQ(read_bytes(path), expected_text);
  }
}

// Another program writes the file while a long text is being written beside it: the save
// answers changedOnDisk and their text stays, unless the writer already said to replace it.
TEST_F(FileCommands, SaveFileSeesAnEditMadeWhileItWrites) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite asked" : "no overwrite asked");
    const std::string path = script("A.fountain", "old");
    set_time(path, 1'700'000'000'000);
    access->remember(path);
    // The watch reports files created in the script's folder, which is where the save's temporary
    // file appears.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0);
    // The other program acts the moment the save's temporary file appears.
    std::atomic<bool> during_write{false};
    std::thread other([&] {
      // Aligned so the buffer can be read as inotify_event records; one read may return several.
      alignas(inotify_event) char events[4096];
      for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        // A failed or empty read ends the thread without acting.
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          // Each record is the fixed header plus len name bytes, so both are added to reach the
          // next one.
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string name = event->len ? event->name : "";
          // Only a temporary file named ".A.fountain.*.tmp" triggers the edit; other creations are
          // passed over.
          if (!name.starts_with(".A.fountain.") || !name.ends_with(".tmp")) continue;
          write_bytes(path, "their text");
          // Five seconds after the open's time, the time ChangedOnDisk must report.
          set_time(path, 1'700'000'005'000);
          // If the temporary file is already gone, the save had finished before the edit and the
          // result proves nothing.
          during_write = std::filesystem::exists(folder / name);
          return;
        }
      }
    });
    // 64 MiB, so the write lasts long enough for the watching thread to act during it.
    const std::string long_text(64 * 1024 * 1024, 'x');
    auto result = save_file(*access, SaveFileArgs{path, long_text, 1'700'000'000'000u, overwrite});
    other.join();
    ::close(watch);
    if (!during_write) GTEST_SKIP() << "the save was over before the other program's edit";
    ASSERT_TRUE(result.has_value());
    if (overwrite) {
      EXPECT_TRUE(std::holds_alternative<records::SavedFile>(*result));
      // With overwrite the writer's 64 MiB text replaces theirs.
      EXPECT_EQ(read_bytes(path).size(), long_text.size());
    } else {
      ASSERT_TRUE(std::holds_alternative<records::ChangedOnDisk>(*result));
      EXPECT_EQ(std::get<records::ChangedOnDisk>(*result).disk_modified_ms, 1'700'000'005'000u);
      EXPECT_EQ(read_bytes(path), "their text");
    }
    // Neither outcome leaves a temporary file behind.
    for (const std::string& name : folder.names()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    ::unlink(path.c_str());
  }
}

// The page names files by their path as text: a name that is not UTF-8 could never be named again.
TEST_F(FileCommands, NameThatIsNotUtf8IsRefusedWithItsReason) {
  // The byte \xE8 on its own is not valid UTF-8, so the name could not be sent back as text.
  const std::string path = script("Sc\xE8ne.fountain", "INT. HOUSE - DAY\n");
  dialogs.choices.push_back(FakeDialogs::pick(path));
  auto opened = open_file_dialog(dialogs, *access, folders);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(error_sentence(opened.error()),
            "\u201CSc\uFFFDne.fountain\u201D has a name (or is in a folder) that isn't UTF-8 text, so Quorvallen "
            "Writer can't keep track of it. Rename it, then open it again.");

  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act\xFF.fountain"));
  // The chosen name is checked before anything is written, and the sentence points to Save As
  // instead of renaming.
  auto saved = save_file_as(dialogs, *access, folders, {"text", "x"});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(error_sentence(saved.error()),
            "\u201CAct\uFFFD.fountain\u201D has a name (or is in a folder) that isn't UTF-8 text, so Quorvallen "
            "Writer can't keep track of it. Choose another name or folder with Save As.");
  // Nothing was created under the refused name, and nothing was remembered.
  EXPECT_FALSE(std::filesystem::exists(folder / "Act\xFF.fountain"));
  EXPECT_TRUE(access->recent().empty());
}

TEST_F(FileCommands, SaveFileRefusesPathsNotChosenAndReportsFailures) {
  const std::string path = script("A.fountain", "old");
  // A path never allowed is refused even when overwrite is asked.
  auto refused = save_file(*access, SaveFileArgs{path, "new", std::nullopt, true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_sentence(refused.error()), "Choose where to save this script first.");
  EXPECT_EQ(read_bytes(path), "old");

  // Allowed now, but the file is made read-only, so the write itself fails.
  access->allow(path);
  ::chmod(path.c_str(), 0444);
  auto failed = save_file(*access, SaveFileArgs{path, "new", std::nullopt, false});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(error_sentence(failed.error()), "Quorvallen Writer can't save here. Choose another folder with Save As.");
  EXPECT_EQ(read_bytes(path), "old");
  EXPECT_TRUE(access->recent().empty());  // a failed save does not touch the recent list
}

TEST_F(FileCommands, SaveAsAddsTheExtensionAndAsksBeforeReplacing) {
  // Typed without an extension, and nothing there yet: saved at once.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  // "Act 1" has no extension, so ".fountain" is added; the suggested name is passed to the chooser
  // unchanged.
  auto saved = save_file_as(dialogs, *access, folders, {"text one", "Untitled.fountain"});
  ASSERT_TRUE(saved.has_value() && saved->has_value());
  EXPECT_EQ((*saved)->path, folder / "Act 1.fountain");
  EXPECT_EQ((*saved)->name, "Act 1.fountain");
  EXPECT_EQ(read_bytes(folder / "Act 1.fountain"), "text one");
  EXPECT_TRUE(dialogs.questions.empty());
  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  EXPECT_TRUE(dialogs.file_requests[0].saving);
  EXPECT_EQ(dialogs.file_requests[0].filter.name, "Fountain screenplay");
  EXPECT_EQ(dialogs.file_requests[0].filter.extensions, std::vector<std::string>{"fountain"});
  EXPECT_EQ(dialogs.file_requests[0].suggested_name, "Untitled.fountain");
  // Save As uses the chooser's own title.
  EXPECT_EQ(dialogs.file_requests[0].title, std::nullopt);
  EXPECT_EQ(access->recent().front(), folder / "Act 1.fountain");

  // Now Act 1.fountain exists: the question comes first. Cancel there brings the chooser back,
  // where the writer was and with the name they typed; cancelling that writes nothing.
  dialogs.file_requests.clear();
  // Queue: pick the existing name, decline replacing it, then cancel the chooser that comes back.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  dialogs.answers.push_back(false);
  dialogs.choices.push_back(FakeDialogs::cancel());
  auto declined = save_file_as(dialogs, *access, folders, {"text two", "x"});
  ASSERT_TRUE(declined.has_value());
  EXPECT_FALSE(declined->has_value());
  EXPECT_EQ(read_bytes(folder / "Act 1.fountain"), "text one");
  ASSERT_EQ(dialogs.file_requests.size(), 2u);
  // The returning chooser offers the name as typed, without the added extension, in the folder of
  // the first pick.
  EXPECT_EQ(dialogs.file_requests[1].suggested_name, "Act 1");
  EXPECT_EQ(dialogs.file_requests[1].folder, folder.path());
  ASSERT_EQ(dialogs.questions.size(), 1u);
  // The question names the final file, with ".fountain" added.
  EXPECT_EQ(dialogs.questions[0].kind, MessageKind::Warning);
  EXPECT_EQ(dialogs.questions[0].title, "Replace file?");
  EXPECT_EQ(dialogs.questions[0].text, "\u201CAct 1.fountain\u201D already exists. Replace it?");
  EXPECT_EQ(dialogs.questions[0].accept_label, "Replace");
  EXPECT_EQ(dialogs.questions[0].cancel_label, "Cancel");

  // Declined, then another name in the chooser that came back: saved there.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  // Declined again; this time the returning chooser picks "Act 2", which does not exist, so no
  // second question.
  dialogs.answers.push_back(false);
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 2"));
  auto renamed = save_file_as(dialogs, *access, folders, {"text two", "x"});
  ASSERT_TRUE(renamed.has_value() && renamed->has_value());
  EXPECT_EQ((*renamed)->path, folder / "Act 2.fountain");
  EXPECT_EQ(read_bytes(folder / "Act 2.fountain"), "text two");
  EXPECT_EQ(read_bytes(folder / "Act 1.fountain"), "text one");

  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  // Accepting replaces the earlier text.
  dialogs.answers.push_back(true);
  ASSERT_TRUE(save_file_as(dialogs, *access, folders, {"text three", "x"}).has_value());
  EXPECT_EQ(read_bytes(folder / "Act 1.fountain"), "text three");

  // A name with any extension is kept as it is, without a question of the program's own.
  for (const std::string name : {"notes.txt", "Act 1.final"}) {
    // Neither file exists yet and both names have an extension, so nothing is added and nothing is
    // asked.
    dialogs.choices.push_back(FakeDialogs::pick(folder / name));
    auto kept = save_file_as(dialogs, *access, folders, {"kept", "x"});
    ASSERT_TRUE(kept.has_value() && kept->has_value());
    EXPECT_EQ((*kept)->path, folder / name);
    EXPECT_EQ(read_bytes(folder / name), "kept");
  }
  // Three questions in all: two declined and one accepted.
  EXPECT_EQ(dialogs.questions.size(), 3u);

  // Cancelled at the first chooser: an empty result and nothing written.
  dialogs.choices.push_back(FakeDialogs::cancel());
  auto cancelled = save_file_as(dialogs, *access, folders, {"never", "x"});
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
}

// Every chooser starts beside the open script; a new script's in the documents folder.
TEST_F(FileCommands, ChoosersStartBesideTheOpenScript) {
  std::filesystem::create_directories(folder / "Documents");
  std::filesystem::create_directories(folder / "scripts");
  DialogFolders user_folders{folder / "Documents", "/home/writer"};
  // The last-script store lives in the temporary folder, so notes from other tests never reach it.
  const files::LastScriptStore store{folder / "last-script.json"};
  const std::string path = script("scripts/Act 1.fountain", "FADE IN:");

  // Opens the three choosers (open, Save As, export), each cancelled, and returns the folder each
  // one started in.
  const auto starts = [&] {
    dialogs.file_requests.clear();
    dialogs.choices.push_back(FakeDialogs::cancel());
    EXPECT_TRUE(open_file_dialog(dialogs, *access, user_folders).has_value());
    dialogs.choices.push_back(FakeDialogs::cancel());
    EXPECT_TRUE(save_file_as(dialogs, *access, user_folders, {"text", "x"}).has_value());
    dialogs.choices.push_back(FakeDialogs::cancel());
    EXPECT_TRUE(save_export(dialogs, *access, user_folders, ExportPayload{true, "b", "pdf", "x"}).has_value());
    std::vector<std::string> found;
    for (const auto& request : dialogs.file_requests) found.push_back(request.folder);
    return found;
  };
  // No script noted and the documents folder exists, so all three start there.
  EXPECT_EQ(starts(), std::vector<std::string>(3, folder / "Documents"));

  access->remember(path);
  // Noting a remembered script moves every chooser to its folder.
  ASSERT_TRUE(set_last_script(*access, store, user_folders, {path}).has_value());
  EXPECT_EQ(starts(), std::vector<std::string>(3, folder / "scripts"));

  // A refused note changes nothing; a new script goes back to the documents folder.
  EXPECT_FALSE(set_last_script(*access, store, user_folders, {folder / "other.fountain"}).has_value());
  // other.fountain was never remembered, so the note above was refused and the choosers still
  // start in scripts.
  EXPECT_EQ(starts(), std::vector<std::string>(3, folder / "scripts"));
  // Noting no script sends the choosers back to the documents folder.
  ASSERT_TRUE(set_last_script(*access, store, user_folders, {std::nullopt}).has_value());
  EXPECT_EQ(starts(), std::vector<std::string>(3, folder / "Documents"));
}

TEST_F(FileCommands, FileModified) {
  const std::string path = script("A.fountain", "x");
  // The .123 ms part is kept, not rounded to seconds.
  set_time(path, 1'700'000'000'123);
  auto refused = file_modified(*access, {path});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_sentence(refused.error()), "That file is not open.");

  // Being allowed is enough for file_modified.
  access->allow(path);
  EXPECT_EQ(*file_modified(*access, {path}), 1'700'000'000'123u);
  ::unlink(path.c_str());
  // A deleted file is a success with no time, not an error.
  EXPECT_EQ(*file_modified(*access, {path}), std::nullopt);
}

TEST_F(FileCommands, SetLastScriptRefusesPathsThatAreNotOpen) {
  const files::LastScriptStore store{folder / "last-script.json"};
  // The existing note must survive a refused call byte for byte.
  write_bytes(store.path, "{\"path\":\"/s/old.fountain\"}");

  const auto refused = set_last_script(*access, store, folders, {"/s/new.fountain"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_sentence(refused.error()), "That file is not open.");
  EXPECT_EQ(read_bytes(store.path), "{\"path\":\"/s/old.fountain\"}");

  // Remembering needs no file on disk; /s/new.fountain does not exist.
  access->remember("/s/new.fountain");
  ASSERT_TRUE(set_last_script(*access, store, folders, {"/s/new.fountain"}).has_value());
  EXPECT_EQ(read_bytes(store.path), "{\"path\":\"/s/new.fountain\"}");
  ASSERT_TRUE(set_last_script(*access, store, folders, {std::nullopt}).has_value());
  // No script is stored as JSON null.
  EXPECT_EQ(read_bytes(store.path), "{\"path\":null}");
}

class ReopenLastScript : public FileCommands {
 protected:
  files::LastScriptStore store{folder / "last-script.json"};
  // Writes the store directly, without the checks set_last_script makes.
  void store_path(const std::string& path) { ASSERT_TRUE(files::write_last_script(store.path, path).has_value()); }
};

TEST_F(ReopenLastScript, AnswersEveryKind) {
  // Nothing stored gives ReopenNone.
  EXPECT_TRUE(std::holds_alternative<records::ReopenNone>(reopen_last_script(*access, store)));

  // Stored but never opened, listed or otherwise allowed: none, even though it exists.
  const std::string path = script("Act 1.fountain", "FADE IN:");
  store_path(path);
  // The store alone grants nothing; the path must also be allowed.
  EXPECT_TRUE(std::holds_alternative<records::ReopenNone>(reopen_last_script(*access, store)));

  ::mkdir((folder / "Folder.fountain").c_str(), 0755);
  // A directory under a script's name is reported as missing, like a path with nothing there.
  access->allow(folder / "Folder.fountain");
  store_path(folder / "Folder.fountain");
  EXPECT_EQ(reopen_last_script(*access, store),
            records::ReopenResult(records::ReopenMissing{folder / "Folder.fountain", "Folder.fountain"}));

  // Gone.fountain is allowed but never created.
  access->allow(folder / "Gone.fountain");
  store_path(folder / "Gone.fountain");
  EXPECT_EQ(reopen_last_script(*access, store),
            records::ReopenResult(records::ReopenMissing{folder / "Gone.fountain", "Gone.fountain"}));

  const std::string big = folder / "Big.fountain";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  // 16'777'217 is one byte over 16 MiB, so the file is unreadable with the size sentence, not
  // missing.
  ASSERT_EQ(::ftruncate(fd, 16'777'217), 0);
  ::close(fd);
  access->allow(big);
  store_path(big);
  EXPECT_EQ(reopen_last_script(*access, store),
            records::ReopenResult(records::ReopenUnreadable{
                big, "Big.fountain",
                "\u201CBig.fountain\u201D is too large to be a script (over 16 MB), so Quorvallen Writer won't open "
                "it."}));

  // Other.fountain enters the recent list first, so the check below shows the reopened script
  // moving ahead of it.
  access->remember(folder / "Other.fountain");
  access->allow(path);
  store_path(path);
  const auto opened = reopen_last_script(*access, store);
  ASSERT_TRUE(std::holds_alternative<records::OpenedFile>(opened));
  EXPECT_EQ(std::get<records::OpenedFile>(opened),
            (records::OpenedFile{path, "Act 1.fountain", "FADE IN:", *files::file_modified_ms(path)}));
  EXPECT_EQ(access->recent().front(), path);  // a reopened script moves to the front
}

TEST_F(ReopenLastScript, CheckThatDoesNotAnswerInTimeIsUnreachable) {
  // Nothing exists at this path; the check below replaces the disk look-up.
  const std::string path = folder / "Share.fountain";
  access->allow(path);
  store_path(path);

  // The shared promise is released at the end, so the blocked check can return and its thread can
  // end.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  ReopenOptions options;
  // The reopen waits 100 ms for the check's answer.
  options.wait = std::chrono::milliseconds(100);
  // The future is captured by value, so the check can still wait on it after the test's locals are
  // gone.
  options.check = [released](const std::string& script) -> records::ReopenResult {
    released.wait();  // a network drive that never answers
    return records::OpenedFile{script, "late", "late", 1};
  };
  // LastScriptReopener with these options is called like reopen_last_script; after 100 ms it
  // answers unreachable, with the path and its name.
  EXPECT_EQ(LastScriptReopener{options}(*access, store),
            records::ReopenResult(records::ReopenUnreachable{path, "Share.fountain"}));
  // The late OpenedFile is never counted, so the recent list stays empty.
  EXPECT_TRUE(access->recent().empty());
  release->set_value();
}

class SaveExport : public FileCommands {
 protected:
  // A raw body of fixed bytes, kind "pdf", under the given suggested name.
  static ExportPayload pdf(std::string name) { return ExportPayload{true, "%PDF-1.7 bytes", "pdf", std::move(name)}; }
};

TEST_F(SaveExport, RefusesBadRequestsBeforeAnyDialog) {
  // A payload not marked raw is refused.
  auto json_body = save_export(dialogs, *access, folders, ExportPayload{false, "{}", "pdf", "x.pdf"});
  ASSERT_FALSE(json_body.has_value());
  EXPECT_EQ(error_sentence(json_body.error()), "Export bytes must be sent as a raw body.");

  // An uppercase kind, a missing kind and a non-ASCII kind are each refused.
  for (const std::optional<std::string>& kind :
       {std::optional<std::string>("PDF"), std::optional<std::string>(), std::optional<std::string>("p\xC3\xA9")}) {
    auto refused = save_export(dialogs, *access, folders, ExportPayload{true, "bytes", kind, "x.pdf"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(error_sentence(refused.error()), "Export request did not say what kind of file to write.");
  }
  // Every refusal came before any chooser opened.
  EXPECT_TRUE(dialogs.file_requests.empty());
}

TEST_F(SaveExport, WritesWithTheKindsExtension) {
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Draft"));
  // The name arrives percent-encoded: %20 becomes a space and %26 an ampersand, giving "Act 1 &
  // 2.pdf".
  auto saved = save_export(dialogs, *access, folders, pdf("Act%201%20%26%202.pdf"));
  ASSERT_TRUE(saved.has_value());
  // The command answers with the written file's base name.
  EXPECT_EQ(*saved, "Draft.pdf");
  EXPECT_EQ(read_bytes(folder / "Draft.pdf"), "%PDF-1.7 bytes");
  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  EXPECT_EQ(dialogs.file_requests[0].suggested_name, "Act 1 & 2.pdf");
  EXPECT_EQ(dialogs.file_requests[0].filter.name, "PDF");
  EXPECT_EQ(dialogs.file_requests[0].filter.extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(dialogs.file_requests[0].title, std::nullopt);
  // Exports join neither the recent list nor the writable set.
  EXPECT_TRUE(access->recent().empty());
  EXPECT_FALSE(access->is_allowed(folder / "Draft.pdf"));

  // Draft.pdf exists now: asked first; Cancel brings the chooser back, and cancelling that
  // answers nothing and writes nothing.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Draft"));
  // Decline replacing Draft.pdf, then cancel the chooser that comes back.
  dialogs.answers.push_back(false);
  dialogs.choices.push_back(FakeDialogs::cancel());
  auto declined = save_export(dialogs, *access, folders, ExportPayload{true, "other", "pdf", "x"});
  ASSERT_TRUE(declined.has_value());
  // Cancelling is a success with no name.
  EXPECT_EQ(*declined, std::nullopt);
  EXPECT_EQ(read_bytes(folder / "Draft.pdf"), "%PDF-1.7 bytes");
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, "\u201CDraft.pdf\u201D already exists. Replace it?");
  // Three requests: the first export, this pick, and the chooser that came back.
  ASSERT_EQ(dialogs.file_requests.size(), 3u);
  // The returning chooser offers "Draft" as it was picked, without the added extension.
  EXPECT_EQ(dialogs.file_requests[2].suggested_name, "Draft");
  EXPECT_EQ(dialogs.file_requests[2].filter.name, "PDF");

  // Unlike Save As, a name whose extension is not the kind's gets the kind's extension added:
  // notes.txt becomes notes.txt.fdx.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "notes.txt"));
  auto fdx = save_export(dialogs, *access, folders, ExportPayload{true, "<FinalDraft/>", "fdx", "notes"});
  ASSERT_TRUE(fdx.has_value());
  EXPECT_EQ(*fdx, "notes.txt.fdx");
  EXPECT_EQ(read_bytes(folder / "notes.txt.fdx"), "<FinalDraft/>");

  // "Act 1.PDF" already ends in the kind's extension, case aside, so it is kept; no file is there,
  // so nothing is asked.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1.PDF"));
  EXPECT_EQ(*save_export(dialogs, *access, folders, pdf("x")), "Act 1.PDF");
  EXPECT_EQ(dialogs.questions.size(), 1u);

  dialogs.choices.push_back(FakeDialogs::cancel());
  EXPECT_EQ(*save_export(dialogs, *access, folders, pdf("x")), std::nullopt);
}

TEST_F(SaveExport, NeverWritesOverAScript) {
  const std::string path = script("Act 1.fountain", "the script");
  access->remember(path);
  dialogs.choices.push_back(FakeDialogs::pick(path));
  // The picked path is a remembered script, so the export is refused and the script is left as it
  // was.
  auto refused = save_export(dialogs, *access, folders, ExportPayload{true, "exported", "fountain", "Act%201.fountain"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_sentence(refused.error()),
            "\u201CAct 1.fountain\u201D is one of your scripts. Use Save or Save As to write it, or export under "
            "another name.");
  EXPECT_EQ(read_bytes(path), "the script");

  // The same holds when the extension is added to reach the script.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "Act 1"));
  // "Act 1" with kind fountain becomes Act 1.fountain, the script, and is refused without a
  // replace question.
  EXPECT_FALSE(save_export(dialogs, *access, folders, ExportPayload{true, "exported", "fountain", "x"}).has_value());
  EXPECT_EQ(read_bytes(path), "the script");
  EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(SaveExport, WriteFailureIsTheExportSentence) {
  // The folder "gone" does not exist, so the write fails.
  dialogs.choices.push_back(FakeDialogs::pick(folder / "gone/Draft.pdf"));
  auto failed = save_export(dialogs, *access, folders, pdf("Draft.pdf"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(error_sentence(failed.error()), "The folder for \u201CDraft.pdf\u201D isn't there any more. Choose another folder.");
}

TEST_F(SaveExport, AnUploadIsWrittenOnlyWholeAndOfTheSizeMade) {
  // An earlier export stands in the chosen place; only a whole upload may replace it.
  const std::string target = folder / "Draft.fdx";
  std::string made = "<FinalDraft>";
  // Each paragraph is 42 bytes with a three-byte and a four-byte character, so made is 12 + 3000 ×
  // 42 = 126'012 bytes and the cuts at 4096 and 70'000 fall inside it.
  for (int i = 0; i < 3000; ++i) made += "<Paragraph>\xE2\x80\x94 INT. HOUSE \xF0\x9F\x8E\xAC</Paragraph>";
  struct Case {
    const char* name;
    // Cut offsets in ascending order; {1, 4096, 70000} gives the pieces [0,1), [1,4096),
    // [4096,70000) and [70000,end).
    std::vector<std::size_t> cuts;  // where the made bytes are cut into pieces
    bool drop_last_piece;
    std::optional<std::uint64_t> said;  // the size the page says it made
    bool known_upload;
    bool written;
  };
  const std::uint64_t size = made.size();
  for (const Case& c : {
           // Only an upload that arrived whole, with the size the page stated, is written.
           Case{"whole in pieces", {1, 4096, 70000}, false, size, true, true},
           Case{"one piece", {}, false, size, true, true},
           Case{"a piece lost", {4096, 70000}, true, size, true, false},
           Case{"a size unsaid", {4096}, false, std::nullopt, true, false},
           Case{"a size larger than arrived", {4096}, false, size + 1, true, false},
           Case{"an upload ended or never begun", {}, false, size, false, false},
       }) {
    SCOPED_TRACE(c.name);
    write_bytes(target, "the earlier export");
    TextUploads uploads;
    const std::uint64_t id = uploads.begin(UploadPurpose::export_file);
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    for (std::size_t cut : c.cuts) {
      pieces.push_back(std::string_view(made).substr(at, cut - at));
      at = cut;
    }
    pieces.push_back(std::string_view(made).substr(at));
    // Dropping the last piece leaves fewer bytes than the size the page states.
    if (c.drop_last_piece) pieces.pop_back();
    for (std::string_view piece : pieces) ASSERT_TRUE(uploads.append(id, piece).has_value());

    // Only a written case queues a pick and a yes; the others must fail before any chooser opens.
    if (c.written) {
      dialogs.choices.push_back(FakeDialogs::pick(target));
      dialogs.answers.push_back(true);
    }
    const std::size_t asked = dialogs.file_requests.size();
    // id + 1 was never begun, so it stands for an unknown upload.
    const ExportPayload payload{true, "", "fdx", "Draft", c.known_upload ? id : id + 1, c.said};
    auto saved = save_export_with(dialogs, *access, folders, uploads, payload);
    if (c.written) {
      ASSERT_TRUE(saved.has_value());
      EXPECT_EQ(*saved, std::optional<std::string>("Draft.fdx"));
      EXPECT_EQ(read_bytes(target), made);
    } else {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(error_sentence(saved.error()), "The export did not arrive whole, so no file was written. Try again.");
      EXPECT_EQ(read_bytes(target), "the earlier export");
      // Refused before the chooser opened.
      EXPECT_EQ(dialogs.file_requests.size(), asked);
    }
    // The command ends the upload it names, whatever came of it.
    if (c.known_upload) {
      // A known upload is closed whether the export was written or refused.
      EXPECT_EQ(uploads.open_count(), 0u);
    }
  }
}

TEST(ExportUploads, HoldMoreThanAScriptButNoMoreThanOneRequestCould) {
  // The asserts below show the limits: a save upload takes at most 10 bytes and an export upload
  // 25.
  TextUploads uploads(10, std::chrono::steady_clock::now, 25);
  const auto script = uploads.begin(UploadPurpose::save);
  const auto exported = uploads.begin(UploadPurpose::export_file);
  EXPECT_EQ(uploads.append(script, std::string(11, 'x')).error(), UploadError::too_large);
  // 20 + 5 is exactly 25 bytes, so both pieces fit; one more byte is refused.
  ASSERT_TRUE(uploads.append(exported, std::string(20, 'x')).has_value());
  ASSERT_TRUE(uploads.append(exported, std::string(5, 'x')).has_value());
  EXPECT_EQ(uploads.append(exported, "x").error(), UploadError::export_too_large);
  // Each upload that went over its limit was dropped, so none stays open.
  EXPECT_EQ(uploads.open_count(), 0u);
  // The page's "export" purpose still begins a new upload after those drops.
  auto begun = text_upload_begin(uploads, UploadBeginArgs{"export"});
  ASSERT_TRUE(begun.has_value());
}

}  // namespace
}  // namespace qw::commands
