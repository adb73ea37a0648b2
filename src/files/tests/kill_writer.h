#pragma once
// Kills a test writer at a chosen moment of its work, for the tests that check what a crash leaves.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qw::files::testing {

// Starts `program` with `args`, waits for its first output (a writer prints a line once it has
// begun), lets it run for `delay`, then kills it. Fails when the writer stopped by itself first.
// Call it under ASSERT_NO_FATAL_FAILURE.
inline void kill_writer_after(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds delay) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(ready[1], STDOUT_FILENO);
    ::close(ready[0]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char line[8] = {};
  const ssize_t started = ::read(ready[0], line, sizeof line);
  ::close(ready[0]);
  if (started > 0) std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(started, 0) << "the writer never started";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
}

}  // namespace qw::files::testing
