// The task group an owner waits on before it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/runtime.h"

namespace qw::shell {
namespace {

std::size_t threads_of_this_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A pool holds no thread until it has work, and grows to its size only while its tasks are all
// busy: here four tasks that each wait for the other three run at once, and a fifth waits its turn.
TEST(WorkerPool, StartsThreadsOnlyForWorkAndUpToItsSize) {
  const std::size_t before = threads_of_this_process();
  auto pool = std::make_unique<WorkerPool>(4);
  EXPECT_EQ(threads_of_this_process(), before);

  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int done = 0;
  bool fifth_waited = false;
  for (int i = 0; i < 4; ++i) {
    pool->spawn([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return running == 4; });
      ++done;
      changed.notify_all();
    });
  }
  pool->spawn([&] {
    std::lock_guard lock(mutex);
    fifth_waited = done >= 1;  // on a thread one of the four gave back
  });
  pool.reset();  // runs what is queued, then joins
  EXPECT_EQ(done, 4);
  EXPECT_TRUE(fifth_waited);
  EXPECT_EQ(threads_of_this_process(), before);
}

TEST(TaskGroup, WaitsForTasksThatRunAndNotForTasksDroppedUnrun) {
  TaskGroup group;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::thread runner(group.wrap([&] {
    while (!release) std::this_thread::yield();
    finished = true;
  }));
  { auto dropped = group.wrap([] { FAIL() << "a dropped task never runs"; }); }
  release = true;
  group.wait();
  EXPECT_TRUE(finished);
  runner.join();
}

// An owner whose last reference is held by its own task ends on that task's thread.
TEST(TaskGroup, ATaskHoldingItsOwnersLastReferenceEndsTheOwner) {
  struct Owner {
    TaskGroup group;
    std::atomic<bool>* ended;
    ~Owner() {
      group.wait();
      *ended = true;
    }
  };
  std::atomic<bool> ended{false};
  auto owner = std::make_shared<Owner>();
  owner->ended = &ended;
  std::thread runner(owner->group.wrap([held = owner] {}));
  owner.reset();
  runner.join();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace qw::shell
