#pragma once
// Runs credential-store operations away from the caller's thread, one after another on a worker
// of their own, and waits for each at most a fixed time. Order matters: a write that was given up
// on still happens, and it must happen before any later operation on the same entry, never after.
// Past the limit the caller gets an error; a hanging keyring prompt never freezes the account.
// A write whose late landing would be wrong is run with an undo (run_or_undo).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "account/vault.h"

namespace qw::account {

inline constexpr std::chrono::milliseconds kKeychainLimit{10'000};

class KeychainJobs {
 public:
  explicit KeychainJobs(std::chrono::milliseconds limit = kKeychainLimit);
  ~KeychainJobs();  // the worker ends after the jobs already queued; nobody waits for it
  KeychainJobs(const KeychainJobs&) = delete;
  KeychainJobs& operator=(const KeychainJobs&) = delete;

  template <class T>
  VaultResult<T> run(std::function<VaultResult<T>()> job) {
    struct Slot {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<VaultResult<T>> result;
    };
    auto slot = std::make_shared<Slot>();
    enqueue([slot, job = std::move(job)] {
      auto result = job();
      std::lock_guard lock(slot->mutex);
      slot->result.emplace(std::move(result));
      slot->done.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_for(lock, limit_, [&] { return slot->result.has_value(); })) {
      return qw::unexpected(timeout_message());
    }
    return std::move(*slot->result);
  }

  // As run, for a write the caller must be able to give up on: when the limit passes first, the
  // write is dropped if it has not begun, and otherwise `undo` runs right after it, as part of the
  // same job, so no later operation ever sees it. Only when the undo fails does the store keep
  // what was written (logged); a caller that gave up reads the entry again to learn what it holds.
  // `settled` runs on the worker once a write given up on is dropped or taken back.
  VaultResult<qw::Ok> run_or_undo(std::function<VaultResult<qw::Ok>()> write,
                                  std::function<VaultResult<qw::Ok>()> undo, std::function<void()> settled);

  static std::string timeout_message();
  // Whether a store text is the limit passing: the operation may still land.
  static bool timed_out(const std::string& store_text) { return store_text == timeout_message(); }

 private:
  struct Queue;
  void enqueue(std::function<void()> job);

  std::chrono::milliseconds limit_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace qw::account
