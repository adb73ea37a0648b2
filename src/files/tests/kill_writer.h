#pragma once
// Kills a test writer at a chosen moment of its work, for the tests that check what a crash leaves.
// The moments come from the writer's own progress: it prints "ready" once it has begun and "saved"
// after each save it finished (writer_progress.h), so a kill lands where it was meant to however
// fast the machine is at the moment.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "files/tests/writer_progress.h"

namespace qw::files::testing {

// Starts a writer program again and again and kills it; remembers how long its last save took.
class WriterKiller {
 public:
  WriterKiller(std::string program, std::vector<std::string> args)
      : program_(std::move(program)), args_(std::move(args)) {}

  // Lets the writer finish `saves` saves, then kills it `share` (0 to 1) of a save's length into
  // the next one; the length is that of the last save the writer reported. Fails when the writer
  // stopped by itself. Call it under ASSERT_NO_FATAL_FAILURE.
  void kill_during_save(int saves, double share) { run(saves, share, false); }

  // Lets the writer finish `saves` saves and stop there, then kills it: what it saved must be whole.
  void kill_after_saves(int saves) { run(saves, 0, true); }

 private:
  using Clock = std::chrono::steady_clock;

  // A ceiling that only bounds a hang: a save on a busy machine may take seconds, never minutes.
  static constexpr int kHangMs = 5 * 60 * 1000;

  void run(int saves, double share, bool stop_there) {
    std::vector<char*> argv{const_cast<char*>(program_.c_str())};
    for (const std::string& arg : args_) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string stop_after = std::to_string(saves);
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(progress[1], STDOUT_FILENO);
      ::close(progress[0]);
      ::close(progress[1]);
      if (stop_there) ::setenv(kStopAfterVariable, stop_after.c_str(), 1);
      ::execv(program_.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(progress[1]);

    // "ready", then one "saved" per finished save; the time between two reports is a save's length.
    std::string pending;
    bool started = false;
    int saved = 0;
    bool ended = false;
    Clock::time_point last_report{};
    while (!ended && (!started || saved < saves)) {
      std::string line;
      if (!read_line(progress[0], pending, line)) {
        ended = true;
        break;
      }
      const Clock::time_point now = Clock::now();
      if (line == kReadyLine) {
        started = true;
      } else if (line == kSavedLine) {
        ++saved;
        save_length_ = now - last_report;
      }
      last_report = now;
    }
    if (!ended && !stop_there) {
      std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(save_length_ * share));
    }
    ::kill(child, SIGKILL);
    ::close(progress[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started) << "the writer never started";
    ASSERT_EQ(saved, saves) << "the writer ended before it finished the saves it was given";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
  }

  // One line from the writer, without its newline; false when it ended or said nothing for too long.
  static bool read_line(int fd, std::string& pending, std::string& line) {
    for (;;) {
      const std::size_t end = pending.find('\n');
      if (end != std::string::npos) {
        line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
      }
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, kHangMs) <= 0) return false;
      char buffer[256];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

  std::string program_;
  std::vector<std::string> args_;
  Clock::duration save_length_{};
};

}  // namespace qw::files::testing
