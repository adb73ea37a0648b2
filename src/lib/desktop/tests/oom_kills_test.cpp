// A page's process killed by the kernel for memory is told apart from one that crashed or was
// killed by hand, by the kernel's own counts.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/desktop/oom_kills.h"

namespace qw::shell {
namespace {

TEST(OomKills, ReadsTheCountFromEachOfTheKernelsFiles) {
  EXPECT_EQ(oom_kill_count("pgfault 12\noom_kill 3\npgmajfault 1\n"), 3u);  // /proc/vmstat
  EXPECT_EQ(oom_kill_count("low 0\nhigh 0\nmax 7\noom 2\noom_kill 2\noom_group_kill 0\n"), 2u);  // memory.events
  EXPECT_EQ(oom_kill_count("oom_kill_disable 0\nunder_oom 0\noom_kill 11"), 11u);  // memory.oom_control
  EXPECT_EQ(oom_kill_count("oom_kill_disable 0\nunder_oom 0\n"), std::nullopt);  // a kernel without the count
  EXPECT_EQ(oom_kill_count("oom_kill x\n"), std::nullopt);
}

TEST(OomKills, FindsThePageProcesssMemoryGroup) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "qw-oom-kills-test";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "unified" / "user.slice");
  // The memory controller's group where there is one, though the unified one is listed too.
  EXPECT_EQ(oom_kill_file("9:name=systemd:/\n4:cpu,memory:/process_api/abc\n0::/user.slice\n", root),
            root / "memory" / "process_api/abc" / "memory.oom_control");
  EXPECT_EQ(oom_kill_file("0::/user.slice\n", root), root / "unified" / "user.slice" / "memory.events");
  // The unified hierarchy alone, at the root.
  EXPECT_EQ(oom_kill_file("0::/session.scope\n", root), root / "session.scope" / "memory.events");
  EXPECT_EQ(oom_kill_file("garbage\n4:memory\n", root), std::nullopt);
  std::filesystem::remove_all(root);
}

TEST(OomKills, AnEndReadsAsOutOfMemoryOnlyWhenAKillWasCounted) {
  struct Case {
    const char* what;
    PageEnd engine_says;
    OomKillCounts before, after;
    PageEnd expected;
  };
  const Case cases[] = {
      {"killed by hand", PageEnd::crashed, {3, 0}, {3, 0}, PageEnd::crashed},
      {"killed for its group's memory", PageEnd::crashed, {3, 0}, {4, 1}, PageEnd::out_of_memory},
      // Memory controller groups count their own processes only: one made for the page after it
      // started shows in the system's count alone.
      {"killed in a group of its own", PageEnd::crashed, {3, 0}, {4, 0}, PageEnd::out_of_memory},
      {"the group counted, the system's count unreadable", PageEnd::crashed, {std::nullopt, 2}, {std::nullopt, 3},
       PageEnd::out_of_memory},
      {"no group to read: the system's count", PageEnd::crashed, {3, std::nullopt}, {4, std::nullopt},
       PageEnd::out_of_memory},
      {"no group to read, no kill", PageEnd::crashed, {3, std::nullopt}, {3, std::nullopt}, PageEnd::crashed},
      {"the group gone by the end", PageEnd::crashed, {3, 0}, {4, std::nullopt}, PageEnd::out_of_memory},
      {"nothing readable", PageEnd::crashed, {}, {}, PageEnd::crashed},
      {"a count that went back (another boot's file)", PageEnd::crashed, {9, 5}, {2, 1}, PageEnd::crashed},
      {"the engine's own limit", PageEnd::out_of_memory, {3, 0}, {3, 0}, PageEnd::out_of_memory},
      {"ended by the program, whatever the counts", PageEnd::ended_by_program, {3, 0}, {4, 1},
       PageEnd::ended_by_program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reading_of_end(c.engine_says, c.before, c.after), c.expected);
  }
}

}  // namespace
}  // namespace qw::shell
