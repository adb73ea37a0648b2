#pragma once
// The pool of worker threads on which commands run as tasks, and bounded waits on them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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

// The tasks an owner has handed to a runner, so the owner can wait for them before it goes: a task
// that uses its owner then never outlives it. A task counts from wrap() until it has run, or until
// the runner drops it unrun. Its captures are released after it stops counting, so a task holding
// its owner's last reference may end the owner on its own thread.
class TaskGroup {
 public:
  TaskGroup();
  ~TaskGroup();  // waits
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  std::function<void()> wrap(std::function<void()> task);
  // Until every wrapped task has ended or been dropped.
  void wait();

 private:
  struct Count;
  class Ticket;
  std::shared_ptr<Count> count_;
};

// Runs `work` on a thread of its own and waits at most `limit` for it; true when it finished in
// time. A late `work` goes on alone and its end is not awaited.
bool run_with_deadline(std::function<void()> work, std::chrono::steady_clock::duration limit);

}  // namespace qw::shell
