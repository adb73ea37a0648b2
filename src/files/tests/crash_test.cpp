// Kills a process in the middle of saving, many times: the script on disk must always be the old
// text or the new one, never a mix, a part or nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "files/tests/temp_folder.h"

namespace qw::files {
namespace {

constexpr std::size_t kScriptBytes = 4 * 1024 * 1024;

TEST(CrashWhileSaving, FileIsAlwaysOldOrNewText) {
  testing::TempFolder folder;
  const std::string target = folder / "Big Script.fountain";
  const std::string all_a(kScriptBytes, 'A'), all_b(kScriptBytes, 'B');
  testing::write_bytes(target, all_a);

  std::mt19937 random(20241213);
  std::uniform_int_distribution<int> delay_ms(1, 120);
  int saw_b = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(ready[1], STDOUT_FILENO);
      ::close(ready[0]);
      ::execl(QW_CRASH_WRITER, QW_CRASH_WRITER, target.c_str(), std::to_string(kScriptBytes).c_str(), nullptr);
      ::_exit(127);
    }
    ::close(ready[1]);
    char line[8] = {};
    ASSERT_GT(::read(ready[0], line, sizeof line), 0);  // the writer has started
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    const std::string on_disk = testing::read_bytes(target);
    const bool old_or_new = on_disk == all_a || on_disk == all_b;
    ASSERT_TRUE(old_or_new) << "size " << on_disk.size();
    if (on_disk == all_b) ++saw_b;
  }
  EXPECT_GT(saw_b, 0) << "the writer never finished a save";
}

}  // namespace
}  // namespace qw::files
