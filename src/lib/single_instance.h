#pragma once
// One running program per data folder. Two programs sharing the state files would overwrite each
// other's recent list and remove each other's recovery copy, so a second start with the same data
// folder hands over to the first (which brings its window to the front) and ends without touching
// a file. The claim is the application's name on the session bus, made from the identifier and the
// data folder, so that runs with data folders of their own stay apart; a lock on a file in the data
// folder holds where there is no session bus.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace qw::shell {

// The bus name of the program for a data folder: the identifier and a digest of the folder's path.
std::string instance_id(std::string_view identifier, const std::filesystem::path& data_folder);

class SingleInstance {
 public:
  enum class Outcome {
    First,           // this is the one program for the data folder
    HandedOver,      // the running one was asked to show its window; end now
    AlreadyRunning,  // another one holds the lock and there is no bus to reach it; end now
  };

  // Main thread, before the program touches any file of the data folder.
  static SingleInstance claim(std::string_view identifier, const std::filesystem::path& data_folder);
  ~SingleInstance();
  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Outcome outcome() const { return outcome_; }
  // First only: `show` runs on the main loop whenever another start hands over.
  void on_another_start(std::function<void()> show);
  // Lets go of the claim (before the program starts itself again, so that the new start is first).
  void release();

 private:
  SingleInstance() = default;
  static void activated(GApplication* application, gpointer self);

  Outcome outcome_ = Outcome::First;
  GApplication* application_ = nullptr;
  int lock_fd_ = -1;
  std::function<void()> show_;
};

}  // namespace qw::shell
