#include "account/keychain_jobs.h"

#include <thread>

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
        if (queue->jobs.empty()) return;
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
      }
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

std::string KeychainJobs::timeout_message() { return "The system keychain did not answer in time."; }

}  // namespace qw::account
