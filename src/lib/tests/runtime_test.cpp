// The task group an owner waits on before it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "lib/runtime.h"

namespace qw::shell {
namespace {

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
