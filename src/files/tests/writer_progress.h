#pragma once
// What a test writer tells the test that kills it: "ready" once it has begun, "saved" after each
// save it finished. Given QW_WRITER_STOP_AFTER=N, it stops after N saves and waits to be killed, so
// the test can look at a finished save.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qw::files::testing {

inline constexpr const char* kStopAfterVariable = "QW_WRITER_STOP_AFTER";
inline constexpr const char* kReadyLine = "ready";
inline constexpr const char* kSavedLine = "saved";

class WriterProgress {
 public:
  WriterProgress() {
    if (const char* limit = std::getenv(kStopAfterVariable)) stop_after_ = std::strtol(limit, nullptr, 10);
    say(kReadyLine);
    wait_if_done();
  }

  void saved() {
    ++saved_;
    say(kSavedLine);
    wait_if_done();
  }

 private:
  static void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void wait_if_done() const {
    if (stop_after_ < 0 || saved_ < stop_after_) return;
    for (;;) ::pause();
  }

  long stop_after_ = -1;
  long saved_ = 0;
};

}  // namespace qw::files::testing
