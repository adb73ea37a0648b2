/*
 * Tests paired_files, which reads the link store and, for each requested draft id, lists the
 * linked files with their display name and whether they exist, and PairedFilesFinder, which runs
 * that search through a PairedSearch with a wait limit. Results are checked as JSON and through
 * FileAccess: an existing regular file with a script extension becomes allowed, anything else does
 * not. The timeout test blocks its search on a condition variable and opens it at the end, so the
 * stalled search can finish after the finder has given up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "files/tests/temp_folder.h"
#include "records/stored.h"
#include "sync/paired_files.h"
#include "sync/tests/log_lines.h"

namespace qw::sync {
namespace {

using files::testing::TempFolder;
using files::testing::write_bytes;

// Field order matters: folder is built first so links and access can be placed inside it.
struct Paired {
  TempFolder folder;
  LinkStore links{folder / "sync-links.json"};
  std::unique_ptr<files::FileAccess> access = files::FileAccess::load(folder / "recent-files.json");

  // Links the path to the draft the way the page does.
  void link(const std::string& path, const std::string& draft_id, const std::string& linked_at) {
    // Only the draft id and linked_at matter to these tests; the other fields are short fixed
    // strings.
    ASSERT_TRUE(links.set(path, records::FileLink{draft_id, "T", "u", "b", "h", linked_at}));
  }
};

TEST(PairedFiles, ReportsEachExistingFileOnceOldestLinkFirst) {
  Paired p;
  const std::string older = p.folder / "Older.fountain";
  const std::string newer = p.folder / "Newer.md";
  const std::string hard = p.folder / "Hard.fountain";
  write_bytes(older, "a");
  write_bytes(newer, "b");
  ASSERT_EQ(::link(older.c_str(), hard.c_str()), 0);
  // Two keys naming one file, as a record written before the hard link was made would hold.
  records::LinkFile file;
  // The record is written directly because set would fold two keys naming one file into a single
  // entry.
  const auto add = [&](const std::string& path, const std::string& draft_id, const std::string& linked_at) {
    file.links[path] = records::FileLink{draft_id, "T", "u", "b", "h", linked_at};
  };
  add(newer, "d1", "2024-03-01T00:00:00Z");
  add(hard, "d1", "2024-02-01T00:00:00Z");
  add(older, "d1", "2024-01-01T00:00:00Z");
  add(p.folder / "Other.fountain", "d9", "2024-01-01T00:00:00Z");
  write_bytes(p.links.path(), records::link_file_to_json(file));

  // "unlinked" has no links, so it is left out of the result rather than mapped to an empty list.
  auto found = paired_files(*p.access, p.links, {{"d1", "unlinked"}});

  ASSERT_TRUE(found);
  // Ordered by linked_at: older (January) first, the hard-link key (February) dropped as the same
  // file, then newer (March); d9 was not asked for.
  EXPECT_EQ(records::to_json(*found),
            R"({"d1":[{"path":")" + older + R"(","name":"Older.fountain","exists":true},{"path":")" + newer +
                R"(","name":"Newer.md","exists":true}]})");
  // Only the .fountain file is allowed for the app.
  EXPECT_TRUE(p.access->is_allowed(older));
  EXPECT_FALSE(p.access->is_allowed(newer));  // not a script extension
}

TEST(PairedFiles, SymbolicLinksFoldersAndDeletedFilesDoNotExist) {
  Paired p;
  const std::string target = p.folder / "Target.fountain";
  write_bytes(target, "a");
  const std::string symlink = p.folder / "Link.fountain";
  std::filesystem::create_symlink(target, symlink);
  const std::string folder = p.folder / "Folder.fountain";
  std::filesystem::create_directory(folder);
  const std::string deleted = p.folder / "Deleted.fountain";
  p.link(symlink, "d1", "2024-01-02");
  p.link(folder, "d1", "2024-01-03");
  p.link(deleted, "d1", "2024-01-01");

  // A symlink and a folder are left out, while the missing file is reported with exists false.
  auto found = paired_files(*p.access, p.links, {{"d1"}});

  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at("d1"), (std::vector<records::PairedFile>{{deleted, "Deleted.fountain", false}}));
  EXPECT_FALSE(p.access->is_allowed(symlink));
  EXPECT_FALSE(p.access->is_allowed(deleted));
  // An empty request gives an empty JSON object.
  EXPECT_EQ(records::to_json(*paired_files(*p.access, p.links, {})), "{}");
}

// A search that is late or fails finds nothing, and says why in the log.
TEST(PairedFiles, ASearchThatDoesNotAnswerInTimeOrFailsFindsNothingAndIsLogged) {
  Paired p;
  const std::string script = p.folder / "Pilot.fountain";
  write_bytes(script, "a");
  p.link(script, "d1", "2024-01-01");
  // Both live behind shared_ptr so the stalled search, which can outlast the finder's wait, still
  // holds valid state.
  auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto open = std::make_shared<bool>(false);
  PairedSearch stalled;
  stalled.wait = std::chrono::milliseconds(50);
  // The search blocks until open is set, so the 50 ms wait always runs out first.
  stalled.find = [gate, open](const std::vector<PairedLink>& entries) {
    std::unique_lock lock(gate->first);
    gate->second.wait(lock, [&] { return *open; });
    return find_paired_files(entries);
  };
  PairedSearch failing;
  // The finder catches the exception and logs its what() text.
  failing.find = [](const std::vector<PairedLink>&) -> PairedMap { throw std::runtime_error("drive gone"); };

  struct Case {
    const char* label;
    const PairedSearch& search;
    const char* line;
  };
  const Case cases[] = {
      {"late", stalled,
       "WARN] sync: finding the files linked to drafts did not answer within 50 ms; no linked file is offered"},
      {"failing", failing, "WARN] sync: finding the files linked to drafts failed: drive gone; no linked file is offered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log::Capture capture;
    // Each case returns success with an empty map rather than an error, and the script is not
    // allowed.
    auto found = PairedFilesFinder{c.search}(*p.access, p.links, {{"d1"}});

    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_FALSE(p.access->is_allowed(script));
    EXPECT_EQ(testing::sync_lines(capture), std::vector<std::string>{c.line});
  }
  {
    // Opens the gate under the lock and wakes the blocked search so its thread can finish.
    std::lock_guard lock(gate->first);
    *open = true;
  }
  gate->second.notify_all();
}

}  // namespace
}  // namespace qw::sync
