/*
 * Tests copy naming, save_copy, save_copy_as, save_draft_as and sha256_hex against a real
 * temporary folder. Each test builds a Scene, whose fake dialogs answer each file request with the
 * next queued choice, in order. A script counts as open only once its path is allowed through the
 * scene's file access, so tests that need an open script go through open_script.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/tests/fake_dialogs.h"
#include "copies/copies.h"
#include "files/tests/temp_folder.h"
#include "log/log.h"

namespace qw::copies {
namespace {

using commands::testing::FakeDialogs;
using files::testing::read_bytes;
using files::testing::TempFolder;
using files::testing::write_bytes;

// Members are built in declaration order, and every member after `folder` takes its paths from it,
// so `folder` must stay first.
struct Scene {
  TempFolder folder;
  std::unique_ptr<files::FileAccess> access = files::FileAccess::load(folder / "recent-files.json");
  sync::LinkStore links{folder / "sync-links.json"};
  // The fallback path is not created here; tests that need it to exist create it themselves.
  CopiesFolder fallback{folder / "data/sync-copies"};
  FakeDialogs dialogs;
  commands::DialogFolders folders{std::nullopt, "/home/writer"};

  // Writes the script's text and allows its full path, which is what save_copy needs before it
  // will write beside the script.
  std::string open_script(const std::string& name, const std::string& text = "MINE") {
    const std::string path = folder / name;
    write_bytes(path, text);
    access->allow(path);
    return path;
  }
};

// Refused are a leading space, a name with no stem, separators of either kind, a name with stray
// bytes, and an empty name; the extension checks cover a wrong extension and a bare word with no
// dot.
TEST(CopyFileName, AcceptsOnlyAPlainFountainName) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {" Pilot.fountain", "A copy needs a plain file name."}, {".fountain", "A copy needs a plain file name."},
      {"a/b.fountain", "A copy needs a plain file name."},    {"a\\b.fountain", "A copy needs a plain file name."},
      {"a\xC2\x85.fountain", "A copy needs a plain file name."}, {"", "A copy needs a plain file name."},
      {"Pilot.txt", "A copy is saved as a .fountain file."},  {"fountain", "A copy is saved as a .fountain file."}};
  for (const auto& [name, message] : refused) {
    auto stem = copy_file_name(name);
    ASSERT_FALSE(stem) << name;
    EXPECT_EQ(stem.error(), message) << name;
  }
  // The extension match ignores case, and the stem keeps its spaces, parentheses, apostrophe and
  // dots.
  EXPECT_EQ(*copy_file_name("Pilot (this computer's copy 2024-05-01 09.07).FOUNTAIN"),
            "Pilot (this computer's copy 2024-05-01 09.07)");
}

// With "Copy" and "Copy 2" taken, the first free name is "Copy 3"; the last field true says the
// copy landed beside the script.
TEST(SaveCopy, NumbersCopiesBesideTheScriptAndNeverOverwrites) {
  Scene s;
  const std::string script = s.open_script("Pilot.fountain");
  write_bytes(s.folder / "Copy.fountain", "old");
  write_bytes(s.folder / "Copy 2.fountain", "old 2");

  auto copy = save_copy(*s.access, s.fallback, {script, "Copy.fountain", "THEIRS"});

  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, (records::SavedCopy{s.folder / "Copy 3.fountain", "Copy 3.fountain", true}));
  EXPECT_EQ(read_bytes(s.folder / "Copy 3.fountain"), "THEIRS");
  EXPECT_EQ(read_bytes(s.folder / "Copy.fountain"), "old");
  // Beside a script of the same name, the copy takes the next number.
  auto same_name = save_copy(*s.access, s.fallback, {script, "Pilot.fountain", "THEIRS"});
  ASSERT_TRUE(same_name);
  EXPECT_EQ(same_name->name, "Pilot 2.fountain");
  EXPECT_EQ(read_bytes(script), "MINE");
}

// Every name from "C" to "C 999" is taken both beside the script and in the copies folder, so even
// the fallback runs out of numbers and the save fails.
TEST(SaveCopy, GivesUpAfterTheLastNumber) {
  Scene s;
  const std::string script = s.open_script("Pilot.fountain");
  write_bytes(s.folder / "C.fountain", "");
  for (int n = 2; n <= 999; ++n) write_bytes(s.folder / ("C " + std::to_string(n) + ".fountain"), "");
  std::filesystem::create_directories(s.fallback.path);
  write_bytes(s.fallback.path + "/C.fountain", "");
  for (int n = 2; n <= 999; ++n) write_bytes(s.fallback.path + "/C " + std::to_string(n) + ".fountain", "");
  // Silences the warning logged when the copy cannot go beside the script.
  log::QuietStderr quiet;

  auto copy = save_copy(*s.access, s.fallback, {script, "C.fountain", "x"});

  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().message, "The copy could not be saved: too many copies with that name");
}

// The folder is removed after the script was allowed, so writing beside it fails and the copy goes
// to the copies folder, which save_copy creates; the last field false says it is not beside the
// script.
TEST(SaveCopy, FallsBackToTheCopiesFolderWhenTheScriptsFolderIsGone) {
  Scene s;
  std::filesystem::create_directory(s.folder / "gone");
  const std::string script = s.open_script("gone/Pilot.fountain");
  std::filesystem::remove_all(s.folder / "gone");
  log::Capture capture;

  auto copy = save_copy(*s.access, s.fallback, {script, "Copy.fountain", "THEIRS"});

  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, (records::SavedCopy{s.fallback.path + "/Copy.fountain", "Copy.fountain", false}));
  EXPECT_EQ(read_bytes(copy->path), "THEIRS");
  EXPECT_TRUE(capture.contains("[quorvallen_writer_lib::copies][WARN] a sync copy could not be saved beside its script ("));
}

// The relative name is allowed too, so the last case shows that a relative path is refused as not
// yet saved even when access allows it.
TEST(SaveCopy, RefusesBeforeWritingAnything) {
  Scene s;
  const std::string script = s.open_script("Pilot.fountain");
  const std::string unopened = s.folder / "Other.fountain";
  write_bytes(unopened, "x");
  s.access->allow("Pilot.fountain");
  struct Case {
    std::string script;
    std::string name;
    std::string contents;
    std::string message;
  };
  // The size case is one byte over kMaxCopyBytes.
  const std::vector<Case> cases = {
      {unopened, "Copy.fountain", "x", "A copy is saved beside a script that is open in the app."},
      {script, "Copy.txt", "x", "A copy is saved as a .fountain file."},
      {script, "Copy.fountain", std::string(kMaxCopyBytes + 1, 'x'), "That is too large to be a script."},
      {"Pilot.fountain", "Copy.fountain", "x", "A copy is saved beside a script that has been saved."},
  };
  for (const Case& c : cases) {
    auto copy = save_copy(*s.access, s.fallback, {c.script, c.name, c.contents});
    ASSERT_FALSE(copy) << c.message;
    // Every refusal is reported with the kind "storage".
    EXPECT_EQ(records::sync_error_to_json(copy.error()),
              R"({"kind":"storage","message":")" + c.message + R"("})");
  }
  // No copy and no copies folder appear, so each check runs before anything is written.
  EXPECT_EQ(s.folder.names(), (std::vector<std::string>{"Other.fountain", "Pilot.fountain"}));
}

// With the script deleted, its own name is free, so plain numbering would recreate the script;
// both handlers refuse instead.
TEST(SaveCopy, NeverWritesTheScriptItself) {
  Scene s;
  // The open script was deleted; a copy of its own name would take its place.
  const std::string script = s.open_script("Pilot.fountain");
  ::unlink(script.c_str());
  auto beside = save_copy(*s.access, s.fallback, {script, "Pilot.fountain", "THEIRS"});
  ASSERT_FALSE(beside);
  EXPECT_EQ(beside.error().message, "The copy would have been this script itself, so it was not saved.");

  // "route" is a symlink to the test folder itself, so the chosen path names the script by another
  // route, and the refusal shows the comparison sees through the link.
  std::filesystem::create_directory_symlink(s.folder.path(), s.folder / "route");
  s.dialogs.choices.push_back(FakeDialogs::pick(s.folder / "route/Pilot.fountain"));
  auto chosen = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot.fountain", "THEIRS"});
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().message, "The copy would have been this script itself, so it was not saved.");
  // Only the symlink is left: nothing was written and the deleted script was not brought back.
  EXPECT_EQ(s.folder.names(), (std::vector<std::string>{"route"}));
}

TEST(SaveCopyAs, WritesWhereTheWriterChoosesAsAFountainFile) {
  Scene s;
  const std::string script = s.open_script("Pilot.fountain");
  std::filesystem::create_directory(s.folder / "elsewhere");
  write_bytes(s.folder / "elsewhere/notes.fountain", "keep");
  // One choice is consumed per call, in the order of the five calls below.
  s.dialogs.choices = {FakeDialogs::pick(s.folder / "elsewhere/notes.txt"), FakeDialogs::pick(s.folder / "Mine.FOUNTAIN"),
                       FakeDialogs::cancel(), qw::unexpected(commands::Refusal::not_local), FakeDialogs::pick("/")};

  auto moved = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot (copy).fountain", "THEIRS"});
  auto beside = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot (copy).fountain", "THEIRS"});
  auto cancelled = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot (copy).fountain", "THEIRS"});
  auto remote = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot (copy).fountain", "THEIRS"});
  auto root = save_copy_as(s.dialogs, *s.access, s.folders, {script, "Pilot (copy).fountain", "THEIRS"});

  // The chooser starts beside the script.
  EXPECT_EQ(s.dialogs.file_requests.at(0).folder, s.folder.path());
  ASSERT_TRUE(moved && *moved);
  // A ".txt" choice is saved under ".fountain", and since "notes.fountain" exists the copy is
  // numbered rather than replacing it.
  EXPECT_EQ(**moved, (records::SavedCopy{s.folder / "elsewhere/notes 2.fountain", "notes 2.fountain", false}));
  EXPECT_EQ(read_bytes(s.folder / "elsewhere/notes.fountain"), "keep");
  ASSERT_TRUE(beside && *beside);
  // "Mine.FOUNTAIN" is written with a lower-case extension, and it counts as beside the script
  // because it is in the script's folder.
  EXPECT_EQ(**beside, (records::SavedCopy{s.folder / "Mine.fountain", "Mine.fountain", true}));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(remote.error().message, "Choose a folder on this computer for the copy.");
  EXPECT_EQ(root.error().message, "Choose a folder and a name for the copy.");
  // Every call issued a file request, even those whose choice was then refused.
  ASSERT_EQ(s.dialogs.file_requests.size(), 5u);
  EXPECT_EQ(s.dialogs.file_requests[0].title, "Save a copy");
  EXPECT_EQ(s.dialogs.file_requests[0].filter.name, "Fountain screenplay");
  EXPECT_EQ(s.dialogs.file_requests[0].suggested_name, "Pilot (copy).fountain");
}

// The link lambda records each file with the hash of the text taken as last synced. "Edited"
// differs from its hash and is refused; "Synced" matches once its leading mark is set aside;
// "Deleted" is linked but gone, so nothing is lost; the new name gains ".fountain" and is allowed.
TEST(SaveDraftAs, NeverOverwritesWorkThatHasNotGoneUp) {
  Scene s;
  const std::string synced = s.folder / "Synced.fountain";
  const std::string edited = s.folder / "Edited.fountain";
  const std::string deleted = s.folder / "Deleted.fountain";
  write_bytes(synced, "\xEF\xBB\xBFSYNCED");  // the mark is not part of the text
  write_bytes(edited, "EDITED");
  // An ASSERT inside the lambda returns only from the lambda, not from the test.
  const auto link = [&](const std::string& path, const std::string& text) {
    s.access->allow(path);
    ASSERT_TRUE(s.links.set(path, records::FileLink{"d1", "T", "u", "b", sha256_hex(text), "l"}));
  };
  link(synced, "SYNCED");
  link(edited, "ORIGINAL");
  write_bytes(deleted, "x");
  link(deleted, "x");
  ::unlink(deleted.c_str());
  s.dialogs.choices = {FakeDialogs::pick(edited), FakeDialogs::pick(synced), FakeDialogs::pick(deleted),
                       FakeDialogs::pick(s.folder / "New"), FakeDialogs::cancel()};
  log::Capture capture;

  auto refused = save_draft_as(s.dialogs, *s.access, s.links, s.folders, {"Pilot.fountain", "DRAFT"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "That file has changes that have not gone up to Quorvallen yet. Open it and sync it first, or choose "
            "another name.");
  EXPECT_EQ(read_bytes(edited), "EDITED");
  // The refusal is also logged as a storage failure of the draft save.
  EXPECT_TRUE(capture.contains("[quorvallen_writer_lib::sync][WARN] sync: save draft to a file failed: storage"));

  auto over_synced = save_draft_as(s.dialogs, *s.access, s.links, s.folders, {"Pilot.fountain", "DRAFT"});
  ASSERT_TRUE(over_synced && *over_synced);
  EXPECT_EQ((*over_synced)->path, synced);
  EXPECT_EQ(read_bytes(synced), "DRAFT");
  // After the draft is written over a synced file, that file's old link is removed.
  EXPECT_FALSE(*s.links.get(synced));  // the page links it anew

  EXPECT_TRUE(save_draft_as(s.dialogs, *s.access, s.links, s.folders, {"Pilot.fountain", "DRAFT"}));
  EXPECT_EQ(read_bytes(deleted), "DRAFT");

  // Only the last part of the suggested name is offered, so "../folder/" is dropped.
  auto fresh = save_draft_as(s.dialogs, *s.access, s.links, s.folders, {"../folder/Pilot.fountain", "DRAFT"});
  ASSERT_TRUE(fresh && *fresh);
  EXPECT_EQ((*fresh)->path, s.folder / "New.fountain");
  EXPECT_TRUE(s.access->is_allowed(s.folder / "New.fountain"));
  EXPECT_EQ(s.dialogs.file_requests[3].suggested_name, "Pilot.fountain");
  EXPECT_EQ(s.dialogs.file_requests[3].title, "Save draft from Quorvallen");
  // A suggestion of only spaces falls back to "Untitled.fountain".
  auto cancelled = save_draft_as(s.dialogs, *s.access, s.links, s.folders, {"  ", "DRAFT"});
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(s.dialogs.file_requests[4].suggested_name, "Untitled.fountain");
}

// Any upper-case digit in the output would fail this exact comparison.
TEST(Sha256, IsLowerCaseHex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace qw::copies
