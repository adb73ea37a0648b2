#pragma once
// Work that must run one job at a time, in the order it was posted, off the main loop: jobs go to
// a task runner, but never two at once and never out of turn. One task drains the line while it
// has jobs, so a burst of jobs takes one of the runner's threads, not several.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "lib/runtime.h"

namespace qw::commands {

class SerialQueue {
 public:
  SerialQueue();
  // Jobs still waiting keep their line alive and run on the runner they were given.
  ~SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Runs `job` on `runner` after every job posted before it has ended. A job that throws is
  // logged and the line goes on with the next.
  void post(shell::TaskRunner& runner, std::function<void()> job);

 private:
  struct Line {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false;  // a task is on its way or running the jobs
  };
  static void drain(Line& line);
  std::shared_ptr<Line> line_;
};

// The unsaved copy's file work (writing, clearing and reading it), in the order it was asked, so
// that a clear asked after a write is never undone by that write.
struct RecoveryQueue : SerialQueue {
  static constexpr std::string_view kStateField = "queue";
};

}  // namespace qw::commands
