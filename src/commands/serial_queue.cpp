/*
 * post appends under the Line's mutex and spawns a drain task only when none is running; drain
 * pops one job at a time and runs it outside the lock.
 */
#include "commands/serial_queue.h"

#include <exception>
#include <string>
#include <utility>

#include "lib/targets.h"
#include "log/log.h"

namespace qw::commands {

SerialQueue::SerialQueue() : line_(std::make_shared<Line>()) {}

void SerialQueue::post(shell::TaskRunner& runner, std::function<void()> job) {
  {
    const std::lock_guard lock(line_->mutex);
    line_->jobs.push_back(std::move(job));
    // A drain already under way will reach this job, so a second task would run two jobs at once.
    if (line_->draining) return;
    line_->draining = true;
  }
  // The lambda holds its own shared_ptr to the Line, so waiting jobs can still run after the
  // SerialQueue is destroyed.
  runner.spawn([line = line_] { drain(*line); });
}

void SerialQueue::drain(Line& line) {
  for (;;) {
    std::function<void()> job;
    {
      const std::lock_guard lock(line.mutex);
      if (line.jobs.empty()) {
        // Cleared under the same lock that found the deque empty, so a job posted just after
        // starts a new drain.
        line.draining = false;
        return;
      }
      job = std::move(line.jobs.front());
      line.jobs.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      log::error(shell::kLibTarget, std::string("a queued job failed: ") + e.what());
    } catch (...) {
      log::error(shell::kLibTarget, "a queued job failed");
    }
  }
}

}  // namespace qw::commands
