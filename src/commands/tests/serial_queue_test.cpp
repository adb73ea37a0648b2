#include "commands/serial_queue.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/recovery_store.h"
#include "files/tests/temp_folder.h"
#include "lib/runtime.h"

namespace qw::commands {
namespace {

using files::testing::TempFolder;

// A gate a job waits at until the test opens it.
class Gate {
 public:
  void open() { opened_.set_value(); }
  void wait() { waited_.wait(); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> waited_ = opened_.get_future().share();
};

records::Recovery copy_of(std::string text) { return records::Recovery{std::move(text), std::nullopt, std::nullopt, std::nullopt, 1}; }

TEST(SerialQueue, RunsJobsOneAtATimeInTheOrderPostedOnAManyThreadedPool) {
  std::vector<int> ran;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    shell::WorkerPool pool(4);
    SerialQueue queue;
    for (int i = 0; i < 200; ++i) {
      queue.post(pool, [&, i] {
        if (running.fetch_add(1) != 0) overlapped = true;
        ran.push_back(i);
        running.fetch_sub(1);
        if (i % 50 == 0) throw std::runtime_error("a job that fails");  // the next still runs
      });
    }
  }  // the pool finishes what was queued, then joins
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
}

// Write, clear, write again, as fast as they can be asked: on a pool with threads to spare each
// still lands in turn, so the copy on disk is the last thing asked for.
TEST(SerialQueue, TheCopyOnDiskIsTheLastWriteOrClearAsked) {
  TempFolder folder;
  const files::RecoveryStore store{folder / "recovery.json"};
  const std::string long_text(16 * 1024 * 1024 - 4096, 'a');
  struct Case {
    std::vector<std::optional<std::string>> asked;  // a text to write, or nothing for a clear
    std::optional<std::string> left;
  };
  const std::vector<Case> cases = {
      {{long_text, std::nullopt, "after"}, "after"},
      {{long_text, std::nullopt}, std::nullopt},
      {{"short", long_text, std::nullopt}, std::nullopt},
      {{std::nullopt, "short", long_text}, long_text},
  };
  for (const Case& each : cases) {
    std::vector<bool> answers;
    {
      shell::WorkerPool pool(4);
      SerialQueue queue;
      for (const auto& asked : each.asked) {
        queue.post(pool, [&, asked] {
          const bool ok = asked ? files::write_recovery(store, copy_of(*asked)).has_value()
                                : files::clear_recovery(store).has_value();
          answers.push_back(ok);
        });
      }
    }
    EXPECT_EQ(answers, std::vector<bool>(each.asked.size(), true));
    const auto left = files::read_recovery(store);
    ASSERT_EQ(left.has_value(), each.left.has_value());
    if (left) {
      EXPECT_TRUE(left->contents == *each.left) << left->contents.size() << " bytes left";
    }
  }
}

// The program ends while jobs wait behind a slow one: every job already queued still runs, in
// turn, so a write the page was told is done is on disk, and one told nothing yet is not lost.
TEST(SerialQueue, ShutdownWithWorkPendingLosesNothingQueued) {
  TempFolder folder;
  const files::RecoveryStore store{folder / "recovery.json"};
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  auto pool = std::make_unique<shell::WorkerPool>(2);
  auto queue = std::make_unique<SerialQueue>();
  queue->post(*pool, [&] { gate.wait(); });
  for (const std::string text : {"one", "two", "three"}) {
    queue->post(*pool, [&, text] {
      if (!files::write_recovery(store, copy_of(text))) return;
      const std::lock_guard lock(mutex);
      acknowledged.push_back(text);
    });
  }
  std::promise<void> queue_gone;
  std::thread ending([&] {
    queue.reset();
    queue_gone.set_value();
    pool.reset();  // waits for the queued work
  });
  queue_gone.get_future().wait();
  gate.open();
  ending.join();
  EXPECT_EQ(acknowledged, (std::vector<std::string>{"one", "two", "three"}));
  const auto left = files::read_recovery(store);
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->contents, "three");
}

}  // namespace
}  // namespace qw::commands
