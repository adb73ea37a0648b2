#pragma once
// The drafts this program holds an editing session on, and leaving them all at exit.
// (The sync module takes these over when it lands; the shell needs them for its exit handler.)

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qw::sync {

class SessionRegistry {
 public:
  void add(const std::string& draft_id);
  void remove(const std::string& draft_id);
  // Every id, in order; the registry is empty afterwards.
  std::vector<std::string> take_all();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
};

struct LinkStore {
  std::filesystem::path path;  // sync-links.json
  std::mutex lock;
};

struct CopiesFolder {
  std::filesystem::path path;  // sync-copies, created when first needed
};

// Leaves one session on the service; answers once done (its failures are its own to log).
using LeaveSession = std::function<void(const std::string& draft_id, const std::string& version)>;

// Takes every id out of the registry, then leaves them one after another until done or until
// `limit` has passed; then logs that the server will let the rest lapse. Returns when either happens.
void leave_all_sessions(SessionRegistry& registry, const std::string& version, std::chrono::nanoseconds limit,
                        LeaveSession leave);

}  // namespace qw::sync

namespace qw::sync {
// The program's version as sent to the service.
std::string client_version();
}  // namespace qw::sync
