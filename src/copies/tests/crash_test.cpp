// Kills a process while it writes sync's files: the links store, a draft saved as a file and new
// copies must each be the old file or the new one, never a part of one or an empty file.
#include <functional>
#include <gtest/gtest.h>
#include <random>

#include "files/tests/kill_writer.h"
#include "files/tests/temp_folder.h"
#include "records/stored.h"

namespace qw::copies {
namespace {

using files::testing::read_bytes;
using files::testing::TempFolder;

constexpr std::size_t kBytes = 2 * 1024 * 1024;

// Starts the writer and kills it at a random point of its first, second or third save, placed by
// the save lengths it reports, and checks what it left, many times over. Every fifth round lets it
// finish one or two saves and stop instead; `check` is told how many (0 when it was cut short).
void kill_repeatedly(const std::vector<std::string>& args, const std::function<void(int finished)>& check) {
  files::testing::WriterKiller writer(QW_SYNC_CRASH_WRITER, args);
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> saves_before(0, 2);
  std::uniform_real_distribution<double> into_save(0.0, 1.0);
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    int finished = 0;
    if (round % 5 == 0) {
      finished = 1 + (round / 5) % 2;
      ASSERT_NO_FATAL_FAILURE(writer.kill_after_saves(finished));
    } else {
      ASSERT_NO_FATAL_FAILURE(writer.kill_during_save(saves_before(random), into_save(random)));
    }
    check(finished);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(CrashWhileWriting, TheLinksStoreIsAlwaysWhole) {
  TempFolder folder;
  const std::string store = folder / "sync-links.json";
  const std::string script = folder / "Pilot.fountain";
  files::testing::write_bytes(script, "x");
  kill_repeatedly({"links", store, script}, [&](int finished) {
    if (!finished && !std::filesystem::exists(store)) return;  // killed before the first link was saved
    auto document = records::link_file_from_json(read_bytes(store));
    ASSERT_TRUE(document) << read_bytes(store);
    ASSERT_EQ(document->links.size(), 1u);
    // The writer links draft "a" first, then "b".
    if (finished) EXPECT_EQ(document->links.begin()->second.draft_id, finished % 2 == 1 ? "a" : "b");
  });
}

TEST(CrashWhileWriting, ADraftSavedAsAFileIsOldOrNew) {
  TempFolder folder;
  const std::string target = folder / "Pilot.fountain";
  const std::string all_a(kBytes, 'A'), all_b(kBytes, 'B');
  files::testing::write_bytes(target, all_a);
  kill_repeatedly({"draft", target, std::to_string(kBytes)}, [&](int finished) {
    const std::string text = read_bytes(target);
    ASSERT_TRUE(text == all_a || text == all_b) << "size " << text.size();
    if (finished) EXPECT_TRUE(text == (finished % 2 == 1 ? all_a : all_b)) << "the finished save";
  });
}

TEST(CrashWhileWriting, CopiesAreWholeOrAbsent) {
  TempFolder folder;
  int copies = 0;
  kill_repeatedly({"copy", folder.path(), std::to_string(kBytes)}, [&](int finished) {
    int whole = 0;
    for (const std::string& name : folder.names()) {
      if (name.front() == '.') continue;  // a killed write's temporary file, cleared by the next one
      ASSERT_EQ(read_bytes(folder / name), std::string(kBytes, 'C')) << name;
      ++whole;
      std::filesystem::remove(folder / name);
    }
    if (finished) EXPECT_EQ(whole, finished) << "each finished copy is there";
    copies += whole;
  });
  EXPECT_GT(copies, 0);
}

}  // namespace
}  // namespace qw::copies
