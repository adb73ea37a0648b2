/*
 * Keeps the set of draft ids that hold an editing session and, at exit, drains that set and leaves
 * each session within a time limit. add and remove may come from any thread under one mutex.
 * take_all hands out the whole set and empties it, so a second leave_all_sessions finds nothing to
 * do. The leaving runs through run_with_deadline, and a shared stop flag keeps the worker from
 * sending more once the deadline has passed.
 */
#include "lib/sessions.h"

#include <atomic>
#include <memory>

#include "lib/runtime.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::sync {

void SessionRegistry::add(const std::string& draft_id) {
  std::lock_guard lock(mutex_);
  ids_.insert(draft_id);
}

void SessionRegistry::remove(const std::string& draft_id) {
  std::lock_guard lock(mutex_);
  ids_.erase(draft_id);
}

std::vector<std::string> SessionRegistry::take_all() {
  std::lock_guard lock(mutex_);
  // Copying from the std::set gives the ids sorted and without duplicates; adding an id already
  // present leaves a single copy.
  std::vector<std::string> out(ids_.begin(), ids_.end());
  ids_.clear();
  return out;
}

std::size_t SessionRegistry::size() const {
  std::lock_guard lock(mutex_);
  return ids_.size();
}

void leave_all_sessions(SessionRegistry& registry, const std::string& version, std::chrono::nanoseconds limit,
                        LeaveSession leave) {
  std::vector<std::string> ids = registry.take_all();
  // With no ids or an empty callable, no work starts; the ids taken stay out of the registry
  // either way.
  if (ids.empty() || !leave) return;
  // Past the limit the loop is left to finish its current request alone and sends no more.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const std::chrono::steady_clock::duration wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
  auto finished = qw::shell::run_with_deadline(
      [ids = std::move(ids), version, leave = std::move(leave), stop] {
        for (const auto& id : ids) {
          // Checked before each leave, so after the deadline at most the call already under way
          // goes on.
          if (stop->load()) return;
          leave(id, version);
        }
      },
      wait);
  if (!finished) {
    stop->store(true);
    // A late finish is logged at info; any other miss is logged at warn with the text describe
    // gives for the wait.
    if (finished.error().why == qw::shell::MissedDeadline::Why::late) {
      qw::log::info(qw::shell::kSyncTarget, "sync: leaving sessions took too long, the server will let them lapse");
    } else {
      qw::log::warn(qw::shell::kSyncTarget, "sync: leaving sessions " + finished.error().describe(wait) +
                                                ", the server will let them lapse");
    }
  }
}

}  // namespace qw::sync

namespace qw::sync {
std::string client_version() { return "0.2.6"; }
}  // namespace qw::sync
