// Kills a process in the middle of saving, many times: the script on disk must always be the old
// text or the new one, never a mix, a part or nothing. A hard-linked script, rewritten in place,
// may be caught half rewritten, but only while a complete copy of its old text sits beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "files/disk.h"
#include "files/tests/kill_writer.h"
#include "files/tests/temp_folder.h"

namespace qw::files {
namespace {

constexpr std::size_t kScriptBytes = 4 * 1024 * 1024;

enum class Shape { PlainFile, SymbolicLink, HardLink };

struct Layout {
  std::string saved;  // the path the writer saves to
  std::string real;   // the file that holds the text
  std::vector<std::string> names;  // every name the folder should hold once no save is going on
};

Layout lay_out(Shape shape, const testing::TempFolder& folder, const std::string& text) {
  const std::string real = folder / "Big Script.fountain";
  testing::write_bytes(real, text);
  switch (shape) {
    case Shape::PlainFile: return {real, real, {"Big Script.fountain"}};
    case Shape::SymbolicLink:
      ::symlink("Big Script.fountain", (folder / "Link.fountain").c_str());
      return {folder / "Link.fountain", real, {"Big Script.fountain", "Link.fountain"}};
    case Shape::HardLink:
      ::link(real.c_str(), (folder / "Other Name.fountain").c_str());
      return {folder / "Other Name.fountain", real, {"Big Script.fountain", "Other Name.fountain"}};
  }
  return {};
}

// The complete old-text copies beside the script.
std::vector<std::string> old_copies(const testing::TempFolder& folder) {
  std::vector<std::string> copies;
  for (const std::string& name : folder.names()) {
    const auto parsed = parse_temporary_name(name);
    if (parsed && parsed->kind == TemporaryKind::OldCopy) copies.push_back(testing::read_bytes(folder / name));
  }
  return copies;
}

class CrashWhileSaving : public ::testing::TestWithParam<Shape> {};

TEST_P(CrashWhileSaving, NoTextIsEverLost) {
  testing::TempFolder folder;
  const std::string all_a(kScriptBytes, 'A'), all_b(kScriptBytes, 'B');
  const Layout layout = lay_out(GetParam(), folder, all_a);
  struct stat first {};
  ASSERT_EQ(::stat(layout.real.c_str(), &first), 0);

  // Each writer saves all "A", then all "B", then "A" again. Most rounds kill it at a random point
  // of its first, second or third save, placed by the save lengths it reports; every sixth lets it
  // finish two or three saves and stop, and then the finished text must be on disk whole.
  testing::WriterKiller writer(QW_CRASH_WRITER, {layout.saved, std::to_string(kScriptBytes)});
  std::mt19937 random(20241213);
  std::uniform_int_distribution<int> saves_before(0, 2);
  std::uniform_real_distribution<double> into_save(0.0, 1.0);
  int saw_b = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    const bool finished = round % 6 == 0;
    const int saves = finished ? 2 + (round / 6) % 2 : saves_before(random);
    if (finished) {
      ASSERT_NO_FATAL_FAILURE(writer.kill_after_saves(saves));
      ASSERT_EQ(testing::read_bytes(layout.real), saves % 2 == 0 ? all_b : all_a) << "the finished save";
    } else {
      ASSERT_NO_FATAL_FAILURE(writer.kill_during_save(saves, into_save(random)));
    }

    const std::string on_disk = testing::read_bytes(layout.real);
    const bool old_or_new = on_disk == all_a || on_disk == all_b;
    if (!old_or_new) {
      ASSERT_EQ(GetParam(), Shape::HardLink) << "size " << on_disk.size();
      const auto copies = old_copies(folder);
      const bool kept = std::any_of(copies.begin(), copies.end(),
                                    [&](const std::string& copy) { return copy == all_a || copy == all_b; });
      ASSERT_TRUE(kept) << "a half rewritten script without a whole copy of its old text";
    }
    if (on_disk == all_b) ++saw_b;
    if (GetParam() == Shape::SymbolicLink) {
      ASSERT_TRUE(std::filesystem::is_symlink(layout.saved));
    }
    struct stat now {};
    ASSERT_EQ(::stat(layout.real.c_str(), &now), 0);
    if (GetParam() == Shape::HardLink) {
      ASSERT_EQ(now.st_ino, first.st_ino) << "the names were parted";
    }
  }
  EXPECT_GT(saw_b, 0) << "the writer never finished a save";

  // The next save clears away what the killed ones left.
  ASSERT_TRUE(write_file(layout.saved, all_a).has_value());
  EXPECT_EQ(testing::read_bytes(layout.real), all_a);
  std::vector<std::string> expected = layout.names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CrashWhileSaving,
                         ::testing::Values(Shape::PlainFile, Shape::SymbolicLink, Shape::HardLink),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           switch (info.param) {
                             case Shape::PlainFile: return std::string("PlainFile");
                             case Shape::SymbolicLink: return std::string("SymbolicLink");
                             case Shape::HardLink: return std::string("HardLink");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace qw::files
