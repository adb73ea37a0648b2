#pragma once
// The pool of worker threads on which commands run as tasks, and bounded waits on them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/expected.h"

namespace qw::shell {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Runs `task` on another thread, soon; nobody waits for it.
  virtual void spawn(std::function<void()> task) = 0;
};

// Up to `threads` threads, each started when a task finds every thread started so far busy: a
// pool sized for bursts of work holds no stacks for the sessions that never have them.
class WorkerPool final : public TaskRunner {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() override;  // lets queued tasks finish, then joins
  void spawn(std::function<void()> task) override;

 private:
  void work();
  const unsigned limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  unsigned waiting_ = 0;  // threads waiting for a task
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

// Why work run with a deadline gave no answer.
struct MissedDeadline {
  enum class Why { late, threw } why;
  std::string detail;  // what the exception said; empty when late

  // "did not answer within 3000 ms" / "failed: <what>", for a log line.
  std::string describe(std::chrono::steady_clock::duration limit) const;
};

namespace detail {
// Starts `work` on a thread of its own and waits at most `limit` for it to end.
qw::Expected<qw::Ok, MissedDeadline> wait_on_own_thread(std::function<void()> work,
                                                        std::chrono::steady_clock::duration limit);
}  // namespace detail

// Runs `work` on a thread of its own and waits at most `limit` for its answer (qw::Ok for work
// that returns nothing). A late `work` goes on alone, its end not awaited and its answer dropped;
// an exception it throws is the failure.
template <class Work>
auto run_with_deadline(Work work, std::chrono::steady_clock::duration limit) {
  using T = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<T>) {
    return detail::wait_on_own_thread(std::move(work), limit);
  } else {
    // The answer is held by whoever lives longer: this call or the late thread.
    auto answer = std::make_shared<std::optional<T>>();
    auto waited = detail::wait_on_own_thread([answer, work = std::move(work)]() mutable { *answer = work(); }, limit);
    if (!waited) return qw::Expected<T, MissedDeadline>(qw::unexpected(std::move(waited).error()));
    return qw::Expected<T, MissedDeadline>(std::move(**answer));
  }
}

}  // namespace qw::shell
