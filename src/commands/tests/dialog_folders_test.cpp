/*
 * Checks the folder a file chooser starts in. DialogFolders holds an optional documents folder and
 * a home folder. for_script prefers an existing folder of the given script, then an existing
 * documents folder, then home. for_open_script answers the same for the script last passed to
 * note_open_script.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "commands/dialog_folders.h"
#include "files/tests/temp_folder.h"

namespace qw::commands {
namespace {

using files::testing::TempFolder;

TEST(DialogFolders, ScriptsFolderThenDocumentsThenHome) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "scripts");
  std::filesystem::create_directories(folder / "Documents");
  const std::string home = folder / "home";
  const std::string documents = folder / "Documents";
  const DialogFolders with_documents{documents, home};
  // The Gone folder is never created, so this documents folder names nothing on disk.
  const DialogFolders gone_documents{folder / "Gone", home};
  const DialogFolders no_documents{std::nullopt, home};

  struct Case {
    const char* label;
    const DialogFolders& folders;
    std::optional<std::string> script;
    std::string expected;
  };
  // A bare name has no folder part, and the "moved" folder does not exist, so both fall back to
  // documents.
  const Case cases[] = {
      {"a script's own folder", with_documents, folder / "scripts/Act 1.fountain", folder / "scripts"},
      {"a script whose folder is gone", with_documents, folder / "moved/Act 1.fountain", documents},
      {"a new script", with_documents, std::nullopt, documents},
      {"a bare name says nothing of where", with_documents, std::string("Act 1.fountain"), documents},
      {"documents folder gone", gone_documents, std::nullopt, home},
      {"no documents folder named", no_documents, std::nullopt, home},
      {"no documents, a script's own folder", no_documents, folder / "scripts/Act 1.fountain", folder / "scripts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.folders.for_script(c.script), c.expected) << c.label;
  }
}

TEST(DialogFolders, FollowsTheOpenScript) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "scripts");
  // No documents folder, so anything that is not a script's existing folder leads home.
  DialogFolders folders{std::nullopt, folder / "home"};
  EXPECT_EQ(folders.for_open_script(), folder / "home");
  folders.note_open_script(folder / "scripts/Act 1.fountain");
  EXPECT_EQ(folders.for_open_script(), folder / "scripts");
  // A new script forgets the earlier folder.
  folders.note_open_script(std::nullopt);  // a new script
  EXPECT_EQ(folders.for_open_script(), folder / "home");
}

}  // namespace
}  // namespace qw::commands
