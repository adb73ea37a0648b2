#pragma once
// The pool of worker threads on which commands run as tasks, and bounded waits on them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qw::shell {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Runs `task` on another thread, soon; nobody waits for it.
  virtual void spawn(std::function<void()> task) = 0;
};

class WorkerPool final : public TaskRunner {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() override;  // lets queued tasks finish, then joins
  void spawn(std::function<void()> task) override;

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs `work` on a thread of its own and waits at most `limit` for it; true when it finished in
// time. A late `work` goes on alone and its end is not awaited.
bool run_with_deadline(std::function<void()> work, std::chrono::steady_clock::duration limit);

}  // namespace qw::shell
