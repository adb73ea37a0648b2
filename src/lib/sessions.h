#pragma once
// The drafts this program holds an editing session on, and leaving them all at exit (the exit
// handler's part, kept in the shell core beneath the modules that register these states).

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qw::sync {

class SessionRegistry {
 public:
  static constexpr std::string_view kStateField = "sessions";
  void add(const std::string& draft_id);
  void remove(const std::string& draft_id);
  // Every id, in order; the registry is empty afterwards.
  std::vector<std::string> take_all();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
};

// Leaves one session on the service; answers once done (its failures are its own to log).
using LeaveSession = std::function<void(const std::string& draft_id, const std::string& version)>;

// How the exit handler leaves a session; registered by the module that talks to the service.
struct SessionLeaver {
  static constexpr std::string_view kStateField = "leaver";
  LeaveSession leave;
};

// Takes every id out of the registry, then leaves them one after another until done or until
// `limit` has passed; then logs that the server will let the rest lapse. Returns when either happens.
void leave_all_sessions(SessionRegistry& registry, const std::string& version, std::chrono::nanoseconds limit,
                        LeaveSession leave);

}  // namespace qw::sync

namespace qw::sync {
// The program's version as sent to the service.
std::string client_version();
}  // namespace qw::sync
