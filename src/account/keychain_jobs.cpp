/*
 * Runs queued closures one at a time on one detached worker thread, which shares the Queue with
 * its owner through a shared_ptr, so the queue stays alive while the worker drains it after the
 * owner is gone. enqueue appends a job and wakes the worker; the destructor only marks the queue
 * closed. run_or_undo gives each call a Slot shared by the caller and the job, and whichever side
 * takes the Slot's lock first decides whether the write's result is delivered or the write is
 * taken back.
 */
#include "account/keychain_jobs.h"

#include <thread>

#include "log/log.h"

namespace qw::account {

struct KeychainJobs::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool closed = false;
};

KeychainJobs::KeychainJobs(std::chrono::milliseconds limit) : limit_(limit), queue_(std::make_shared<Queue>()) {
  // Detached: a job stuck inside the credential store must not hold up the program's end.
  std::thread([queue = queue_] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue->mutex);
        queue->wake.wait(lock, [&] { return queue->closed || !queue->jobs.empty(); });
        // Reached empty only once closed: a closed queue still runs every job already in it before
        // the worker returns.
        if (queue->jobs.empty()) return;
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
      }
      // Runs outside the lock, so enqueue never waits behind a job that blocks in the credential
      // store.
      job();
    }
  }).detach();
}

KeychainJobs::~KeychainJobs() {
  std::lock_guard lock(queue_->mutex);
  queue_->closed = true;
  queue_->wake.notify_all();
}

void KeychainJobs::enqueue(std::function<void()> job) {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
  queue_->wake.notify_all();
}

VaultResult<qw::Ok> KeychainJobs::run_or_undo(std::function<VaultResult<qw::Ok>()> write,
                                              std::function<VaultResult<qw::Ok>()> undo,
                                              std::function<void()> settled) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<VaultResult<qw::Ok>> result;
    bool given_up = false;
  };
  auto slot = std::make_shared<Slot>();
  enqueue([slot, write = std::move(write), undo = std::move(undo), settled = std::move(settled)] {
    bool begin = false;
    {
      std::lock_guard lock(slot->mutex);
      // A caller that gave up before the job began means the write is never started; settled still
      // runs so the caller learns the entry's fate.
      begin = !slot->given_up;
    }
    if (!begin) {
      settled();
      return;
    }
    auto result = write();
    {
      // Whichever comes first under the lock decides: the answer reaches the caller, or the
      // caller has gone and the write is taken back.
      std::lock_guard lock(slot->mutex);
      if (!slot->given_up) {
        slot->result.emplace(std::move(result));
        slot->done.notify_all();
        return;
      }
    }
    // Only a write that succeeded needs taking back; a failed one left nothing in the store.
    if (result && !undo()) {
      qw::log::warn("quorvallen_writer_lib::account", "could not take back a keychain write that came too late");
    }
    settled();
  });
  std::unique_lock lock(slot->mutex);
  if (!slot->done.wait_for(lock, limit_, [&] { return slot->result.has_value(); })) {
    // Set under the same lock the job checks, so exactly one side sees the other's decision.
    slot->given_up = true;
    return qw::unexpected(timeout_message());
  }
  return std::move(*slot->result);
}

std::string KeychainJobs::timeout_message() { return "The system keychain did not answer in time."; }

}  // namespace qw::account
