// Kills a process while it writes sync's files: the links store, a draft saved as a file and new
// copies must each be the old file or the new one, never a part of one or an empty file.
#include <chrono>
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

// Starts the writer, kills it after a random moment, and checks what it left, many times over.
void kill_repeatedly(const std::vector<std::string>& args, const std::function<void()>& check) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delay_ms(1, 150);
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(
        files::testing::kill_writer_after(QW_SYNC_CRASH_WRITER, args, std::chrono::milliseconds(delay_ms(random))));
    check();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(CrashWhileWriting, TheLinksStoreIsAlwaysWhole) {
  TempFolder folder;
  const std::string store = folder / "sync-links.json";
  const std::string script = folder / "Pilot.fountain";
  files::testing::write_bytes(script, "x");
  kill_repeatedly({"links", store, script}, [&] {
    if (!std::filesystem::exists(store)) return;  // killed before the first link was saved
    auto document = records::link_file_from_json(read_bytes(store));
    ASSERT_TRUE(document) << read_bytes(store);
    ASSERT_EQ(document->links.size(), 1u);
  });
}

TEST(CrashWhileWriting, ADraftSavedAsAFileIsOldOrNew) {
  TempFolder folder;
  const std::string target = folder / "Pilot.fountain";
  const std::string all_a(kBytes, 'A'), all_b(kBytes, 'B');
  files::testing::write_bytes(target, all_a);
  kill_repeatedly({"draft", target, std::to_string(kBytes)}, [&] {
    const std::string text = read_bytes(target);
    ASSERT_TRUE(text == all_a || text == all_b) << "size " << text.size();
  });
}

TEST(CrashWhileWriting, CopiesAreWholeOrAbsent) {
  TempFolder folder;
  int copies = 0;
  kill_repeatedly({"copy", folder.path(), std::to_string(kBytes)}, [&] {
    for (const std::string& name : folder.names()) {
      if (name.front() == '.') continue;  // a killed write's temporary file, cleared by the next one
      ASSERT_EQ(read_bytes(folder / name), std::string(kBytes, 'C')) << name;
      ++copies;
      std::filesystem::remove(folder / name);
    }
  });
  EXPECT_GT(copies, 0);
}

}  // namespace
}  // namespace qw::copies
