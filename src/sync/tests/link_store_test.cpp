/*
 * Tests LinkStore, which keeps in one JSON file a map from each script's canonical path to the
 * draft it syncs with, plus the spelling the caller gave, and the link commands built on it. Each
 * test makes a Store fixture in a temp folder, calls set, get, remove or linked_paths, and checks
 * the file's exact bytes, the results and the log lines captured under the sync target. get
 * returns a nested result: the outer part fails on storage errors, and the inner optional is empty
 * when no link exists. An unreadable file is moved aside before any write, and concurrent calls on
 * one store must keep every change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "files/disk.h"
#include "files/tests/temp_folder.h"
#include "sync/link_commands.h"
#include "sync/tests/log_lines.h"

namespace qw::sync {
namespace {

using files::testing::read_bytes;
using files::testing::TempFolder;
using files::testing::write_bytes;

// Fixes title, user, base time and a 64-character hash, so a test varies only the draft id and, if
// it wants, the link time; equality checks against the read-back link depend on these fixed
// fields.
records::FileLink link_to(std::string draft_id, std::string linked_at = "2024-05-01T09:07:00Z") {
  return records::FileLink{std::move(draft_id), "Pilot", "user-1", "2024-05-01T09:00:00Z", std::string(64, 'a'),
                           std::move(linked_at)};
}

// Gives the canonical path that the store is expected to use as its key; realpath returns a
// malloc'd buffer, hence the free, and it is called only on paths that exist.
std::string real(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Field order matters: folder is built first so file can be formed from it, and links is then
// opened on file.
struct Store {
  TempFolder folder;
  std::string file = folder / "sync-links.json";
  LinkStore links{file};
  // The store keys by the real file, so scripts must exist on disk before they are linked or
  // looked up.
  std::string script(const std::string& name, const std::string& text = "INT. ROOM") {
    write_bytes(folder / name, text);
    return folder / name;
  }
};

TEST(LinkStore, WritesTheExactPrettyFormAndReadsItBack) {
  Store s;
  // The doubled slash and "." make the given spelling differ from the canonical key, so the check
  // below can tell which map holds which string.
  const std::string path = s.folder.path() + "//./Pilot.fountain";  // the page's spelling is kept in `paths`
  s.script("Pilot.fountain");
  ASSERT_TRUE(s.links.set(path, link_to("d1")));

  // The folder is resolved through realpath and the file name joined to it, matching the key the
  // store writes.
  const std::string key = real(s.folder.path()) + "/Pilot.fountain";
  // Exact bytes: two-space indents, fields in a fixed order, no trailing newline; the same key
  // appears in links and in paths.
  EXPECT_EQ(read_bytes(s.file), "{\n"
                                "  \"version\": 1,\n"
                                "  \"links\": {\n"
                                "    \"" + key + "\": {\n"
                                "      \"draftId\": \"d1\",\n"
                                "      \"draftTitle\": \"Pilot\",\n"
                                "      \"userId\": \"user-1\",\n"
                                "      \"baseUpdatedAt\": \"2024-05-01T09:00:00Z\",\n"
                                "      \"syncedHash\": \"" + std::string(64, 'a') + "\",\n"
                                "      \"linkedAt\": \"2024-05-01T09:07:00Z\"\n"
                                "    }\n"
                                "  },\n"
                                "  \"paths\": {\n"
                                "    \"" + key + "\": \"" + path + "\"\n"
                                "  }\n"
                                "}");
  // A different spelling of the same file finds the same link.
  auto got = s.links.get(s.folder / "Pilot.fountain");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, link_to("d1"));
  // get succeeds with an empty inner optional: the lookup does not fold case, so a differently
  // cased name misses.
  auto missing = s.links.get(s.folder / "pilot.fountain");  // another name, another file
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST(LinkStore, OneFileIsOneLinkWhateverPathReachesIt) {
  Store s;
  const std::string original = s.script("Pilot.fountain");
  const std::string hard = s.folder / "Hard.fountain";
  ASSERT_EQ(::link(original.c_str(), hard.c_str()), 0);
  // route is a symlink to the test folder itself, so route/Pilot.fountain reaches the same file as
  // original.
  std::filesystem::create_directory_symlink(s.folder.path(), s.folder / "route");

  ASSERT_TRUE(s.links.set(original, link_to("d1")));
  auto through_link = s.links.get(hard);
  ASSERT_TRUE(through_link && *through_link);
  EXPECT_EQ((*through_link)->draft_id, "d1");
  auto through_route = s.links.get(s.folder / "route/Pilot.fountain");  // the folder is made canonical
  ASSERT_TRUE(through_route && *through_route);

  // After this set the file holds one link and one path, both for d2, because hard and original
  // are the same file.
  ASSERT_TRUE(s.links.set(hard, link_to("d2")));  // replaces the link under the other key
  auto document = records::link_file_from_json(read_bytes(s.file));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->links.size(), 1u);
  EXPECT_EQ(document->paths.size(), 1u);
  EXPECT_EQ(document->links.begin()->second.draft_id, "d2");

  // linked_paths keeps input order and duplicates, returns the given spellings rather than keys,
  // and silently drops the relative name and the unlinked file; five inputs give original, hard,
  // original.
  auto linked = s.links.linked_paths({"Pilot.fountain", original, hard, s.folder / "Other.fountain", original});
  ASSERT_TRUE(linked);
  EXPECT_EQ(*linked, (std::vector<std::string>{original, hard, original}));

  // Removing through either name clears the single entry, and empty maps are written as {} on one
  // line.
  ASSERT_TRUE(s.links.remove(original));
  EXPECT_EQ(read_bytes(s.file), "{\n  \"version\": 1,\n  \"links\": {},\n  \"paths\": {}\n}");
}

// A remove that finds nothing must not touch the file, so even an unknown version survives.
TEST(LinkStore, RemovingANonexistentLinkLeavesTheFileAlone) {
  Store s;
  const std::string script = s.script("Pilot.fountain");
  // Version 7 in compact form marks the file, so any rewrite by the store would show up.
  write_bytes(s.file, R"({"version":7,"links":{},"paths":{}})");
  struct stat before {};
  ::stat(s.file.c_str(), &before);
  ASSERT_TRUE(s.links.remove(script));
  struct stat after {};
  ::stat(s.file.c_str(), &after);
  EXPECT_EQ(read_bytes(s.file), R"({"version":7,"links":{},"paths":{}})");
  // An unchanged inode shows no rename-over happened, and an unchanged nanosecond mtime shows no
  // write in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

  // A real change rewrites the file in the store's own form with version 1.
  ASSERT_TRUE(s.links.set(script, link_to("d1")));
  EXPECT_EQ(read_bytes(s.file).substr(0, 17), "{\n  \"version\": 1,");
}

TEST(LinkStore, SetsAsideWhatItCannotUnderstandAndStartsEmpty) {
  // The cases cover a non-object, a leading byte-order mark, invalid UTF-8 inside a key, truncated
  // JSON, and valid JSON whose members have the wrong types.
  const std::vector<std::pair<const char*, std::string>> corrupt = {
      {"array", "[]"}, {"byte-order mark", "\xEF\xBB\xBF{}"}, {"not UTF-8", "{\"version\":1,\"links\":{\"\xFF\":1}}"},
      {"broken", "{\"version\":1,"}, {"wrong shape", R"({"links":{"a":{"draftId":1}}})"}};
  for (const auto& [name, bytes] : corrupt) {
    SCOPED_TRACE(name);
    // A fresh Store per case gives each its own folder, so no aside file from an earlier case is
    // in the way.
    Store s;
    const std::string script = s.script("Pilot.fountain");
    write_bytes(s.file, bytes);
    log::Capture capture;
    auto got = s.links.get(script);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    // The aside file holds the exact original bytes and the original is gone, so the next set
    // writes a fresh file.
    EXPECT_EQ(read_bytes(s.folder / "sync-links.corrupt.json"), bytes);
    EXPECT_FALSE(std::filesystem::exists(s.file));
    EXPECT_EQ(testing::sync_lines(capture),
              std::vector<std::string>{
                  "WARN] the sync links file could not be understood; it was kept aside and sync starts with no links"});
    EXPECT_TRUE(s.links.set(script, link_to("d1")));
  }
  // Blank contents count as no links without being moved aside, and get leaves the bytes as they
  // were.
  for (const std::string blank : {"", " \n\t", "\xE3\x80\x80"}) {
    Store s;
    write_bytes(s.file, blank);
    auto got = s.links.get(s.script("Pilot.fountain"));
    ASSERT_TRUE(got);
    EXPECT_EQ(read_bytes(s.file), blank);
    EXPECT_FALSE(std::filesystem::exists(s.folder / "sync-links.corrupt.json"));
  }
}

// When the rename aside fails, reads still report no links, but every write is refused so the
// unreadable bytes are never replaced.
TEST(LinkStore, AFileThatCannotBeSetAsideIsNeverOverwritten) {
  Store s;
  const std::string script = s.script("Pilot.fountain");
  write_bytes(s.file, "not json");
  // A folder in the way makes the rename fail for any user.
  std::filesystem::create_directories(s.folder / "sync-links.corrupt.json/full");
  log::Capture capture;

  auto got = s.links.get(script);
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  // set fails with a storage error and a fixed message, and remove fails the same way.
  auto set = s.links.set(script, link_to("d1"));
  ASSERT_FALSE(set);
  EXPECT_EQ(records::sync_error_to_json(set.error()),
            R"({"kind":"storage","message":"The record of which files sync with Quorvallen could not be read, and could not be set aside to start again."})");
  EXPECT_FALSE(s.links.remove(script));
  EXPECT_EQ(read_bytes(s.file), "not json");
  // The log line carries the system's reason between these two fixed pieces.
  EXPECT_TRUE(capture.contains("the sync links file could not be understood and could not be kept aside ("));
  EXPECT_TRUE(capture.contains("); no link is saved until it can be"));

  // Once the folder in the way is gone, the next set retries the rename, succeeds, and leaves the
  // old bytes in the aside file.
  std::filesystem::remove_all(s.folder / "sync-links.corrupt.json");
  EXPECT_TRUE(s.links.set(script, link_to("d1")));
  EXPECT_EQ(read_bytes(s.folder / "sync-links.corrupt.json"), "not json");
}

TEST(LinkStore, ReportsFilesItCannotReadOrWrite) {
  Store s;
  const std::string script = s.script("Pilot.fountain");
  // A folder at the file's path makes reading fail, so get returns an error instead of "no link".
  std::filesystem::create_directory(s.file);  // a folder where the file should be
  auto got = s.links.get(script);
  ASSERT_FALSE(got);
  // rfind with position 0 checks only that the message starts with this prefix; the rest carries
  // the system's reason.
  EXPECT_EQ(got.error().message.rfind("Could not read which files sync with Quorvallen: ", 0), 0u);

  Store gone;
  // set fails when the store file's folder does not exist.
  LinkStore nowhere(gone.folder / "missing/sync-links.json");
  auto set = nowhere.set(gone.script("Pilot.fountain"), link_to("d1"));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message.rfind("Could not save which files sync with Quorvallen: ", 0), 0u);
}

// link_set checks the FileAccess allow-list first; a refused call leaves no store file behind.
TEST(LinkCommands, RefuseScriptsTheProgramHasNotOpenedAndPathsThatAreNotText) {
  Store s;
  const std::string script = s.script("Pilot.fountain");
  auto access = files::FileAccess::load(s.folder / "recent-files.json");
  log::Capture capture;

  auto refused = link_set(*access, s.links, {script, link_to("d1")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Only a script the app has opened can sync with a draft.");
  EXPECT_FALSE(std::filesystem::exists(s.file));

  // A name that is not valid UTF-8 is refused with a storage error even after it is allowed.
  const std::string odd = s.script("Pilot\xFF.fountain");
  access->allow(odd);
  auto not_text = link_set(*access, s.links, {odd, link_to("d1")});
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().kind, SyncError::Kind::storage);
  // link_get rejects a relative path with its own message before any lookup.
  auto relative = link_get(s.links, {"Pilot.fountain"});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, "Only a saved file can sync with a draft.");

  access->allow(script);
  EXPECT_TRUE(link_set(*access, s.links, {script, link_to("d1")}));
  // linked_paths skips the name it cannot store and keeps the allowed script.
  EXPECT_EQ(*linked_paths(s.links, {{odd, script}}), std::vector<std::string>{script});
  // All three refusals above are logged with kind storage, two from link_set and one from
  // link_get, while the calls that succeed log nothing.
  EXPECT_EQ(testing::sync_lines(capture), (std::vector<std::string>{"WARN] sync: save link failed: storage",
                                                                     "WARN] sync: save link failed: storage",
                                                                     "WARN] sync: read link failed: storage"}));
}

// Eight threads each link ten different scripts and remove every second one, so 80 / 2 = 40 links
// must remain; any change lost to a race would change that count.
TEST(LinkStore, ConcurrentChangesAreAllKept) {
  Store s;
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::string> scripts;
  for (int i = 0; i < kThreads * kEach; ++i) scripts.push_back(s.script("s" + std::to_string(i) + ".fountain"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value and the rest by reference, which holds because every thread is joined
    // before scripts and s go out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string& script = scripts[t * kEach + i];
        EXPECT_TRUE(s.links.set(script, link_to("d" + std::to_string(t))));
        // Odd i are removed, leaving indices 0, 2, 4, 6 and 8 of each thread linked.
        if (i % 2 == 1) EXPECT_TRUE(s.links.remove(script));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto linked = s.links.linked_paths(scripts);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->size(), static_cast<std::size_t>(kThreads * kEach / 2));
}

}  // namespace
}  // namespace qw::sync
