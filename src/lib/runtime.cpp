/*
 * Runs tasks on a pool of threads started only on demand, lets an owner wait for the tasks it
 * handed out, and waits on work run on its own thread under a deadline. spawn and the worker loop
 * share one mutex-guarded queue and condition variable. A TaskGroup keeps a shared running count:
 * each Ticket adds one when a task is wrapped and removes it once, after the task runs or when an
 * unrun wrapper is destroyed. wait blocks until the count reaches zero.
 */
#include "lib/runtime.h"

#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

WorkerPool::WorkerPool(unsigned threads) : limit_(threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // work returns only once the queue is empty, so tasks queued before stopping still run before
  // the joins return.
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Every waiting thread already has a queued task to take: one more thread, if the pool may.
    if (waiting_ < queue_.size() && threads_.size() < limit_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error& error) {
        // The threads already running take the task in turn.
        log::error(kLibTarget, std::string("could not start a worker thread: ") + error.what());
      }
    }
  }
  // One task was added, so one waiting thread is enough.
  wake_.notify_one();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // waiting_ stays raised through the wait; spawn reads it to decide whether to start a
      // thread.
      ++waiting_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --waiting_;
      // Ends only when stopping and the queue is empty.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so spawn and other workers are not held up meanwhile.
    task();
  }
}

struct TaskGroup::Count {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
};

// One wrapped task's place in its group, given back once.
class TaskGroup::Ticket {
 public:
  explicit Ticket(std::shared_ptr<TaskGroup::Count> count) : count_(std::move(count)) {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  ~Ticket() { release(); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  void release() {
    // Moving the pointer out makes release run once: a later call, such as the destructor's, finds
    // it empty.
    const auto count = std::move(count_);
    if (!count) return;
    std::lock_guard lock(count->mutex);
    if (--count->running == 0) count->idle.notify_all();
  }

 private:
  std::shared_ptr<TaskGroup::Count> count_;
};

TaskGroup::TaskGroup() : count_(std::make_shared<Count>()) {}

TaskGroup::~TaskGroup() { wait(); }

std::function<void()> TaskGroup::wrap(std::function<void()> task) {
  // The ticket is shared so the lambda stays copyable for std::function; if every copy is
  // destroyed unrun, the Ticket destructor gives the place back.
  auto ticket = std::make_shared<Ticket>(count_);
  return [ticket = std::move(ticket), task = std::move(task)]() mutable {
    // Moving the task into a local keeps its captures alive past release, until this call returns.
    std::function<void()> run = std::move(task);
    run();
    ticket->release();
    // `run` and what it holds go only now (see the header).
  };
}

void TaskGroup::wait() {
  std::unique_lock lock(count_->mutex);
  count_->idle.wait(lock, [this] { return count_->running == 0; });
}

std::string MissedDeadline::describe(std::chrono::steady_clock::duration limit) const {
  if (why == Why::threw) return "failed: " + detail;
  // A late result reports the limit in whole milliseconds: 3 s gives "did not answer within 3000
  // ms".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  return "did not answer within " + std::to_string(ms) + " ms";
}

namespace detail {

qw::Expected<qw::Ok, MissedDeadline> wait_on_own_thread(std::function<void()> work,
                                                        std::chrono::steady_clock::duration limit) {
  // Shared with the detached thread, so a late thread can still set it after this function
  // returns.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([work = std::move(work), done] {
    try {
      work();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  }).detach();
  // Any status but ready counts as late; the thread keeps running, unjoined.
  if (finished.wait_for(limit) != std::future_status::ready) {
    return qw::unexpected(MissedDeadline{MissedDeadline::Why::late, {}});
  }
  try {
    finished.get();
  } catch (const std::exception& e) {
    return qw::unexpected(MissedDeadline{MissedDeadline::Why::threw, e.what()});
  } catch (...) {
    return qw::unexpected(MissedDeadline{MissedDeadline::Why::threw, "an unknown exception"});
  }
  return qw::Ok{};
}

}  // namespace detail

}  // namespace qw::shell
