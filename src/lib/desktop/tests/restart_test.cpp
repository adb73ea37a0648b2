// Restarting runs the path it is given, and a failed start ends the process with a non-zero status
// and says why, never status 0.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/desktop/run.h"

namespace qw::shell {
namespace {

// Exit status, or -1 when the child did not exit normally, and everything it wrote to standard
// error.
struct Ended {
  int status = -1;
  std::string stderr_text;
};

// The child sends stderr into a pipe and calls start_again, which should not return; the parent
// reads the pipe to its end, then reaps the child.
Ended start_again_in_child(const std::string& executable, std::vector<std::string> args) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    // The pointers borrow the strings in args, which live until start_again runs.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    start_again(executable, argv.data());
  }
  ::close(pipe_fds[1]);
  Ended ended;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) ended.stderr_text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

TEST(StartAgain, RunsTheRecordedPathAndFailsLoudly) {
  auto ran = start_again_in_child("/bin/sh", {"sh", "-c", "exit 7"});
  EXPECT_EQ(ran.status, 7);

  auto failed = start_again_in_child("/nonexistent/quorvallen-writer", {"quorvallen-writer"});
  // A failed start exits with status 1, never 0.
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.stderr_text.find("could not start the program again from /nonexistent/quorvallen-writer: "),
            std::string::npos)
      << failed.stderr_text;
}

}  // namespace
}  // namespace qw::shell
