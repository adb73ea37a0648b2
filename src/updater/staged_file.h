#pragma once
// The new executable while it is downloaded: a temporary file beside the running one, so that
// installing it is one rename within the folder. It is removed unless installed. Its owner holds a
// lock on it until then, so a file of that name that nobody holds was left by a program that was
// ended midway, and can go.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/expected.h"

namespace qw::updater {

// Why a copy installed by the system's package manager does not update itself.
inline constexpr const char* kManagedBySystem =
    "This copy of Quorvallen Writer is managed by the system, so it cannot replace itself. "
    "Update it with the system's package manager instead (for example: sudo apt upgrade).";

// Why a download whose file was swapped on disk is not installed. It names the signature, as the
// page tells the writer the update could not be verified.
inline constexpr const char* kChangedBeforeInstall =
    "The downloaded update was changed on disk before it was installed, so its signature no longer vouches for it.";

class StagedFile {
 public:
  // Fails with kManagedBySystem when the executable's folder does not let this user add a file.
  static qw::Expected<StagedFile, std::string> create_beside(const std::filesystem::path& executable);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& path() const { return path_; }
  // The open file the download is written to: what is checked and installed is this file, whatever
  // its name comes to point at meanwhile.
  int fd() const { return fd_; }
  qw::Expected<qw::Ok, std::string> write(std::span<const std::uint8_t> bytes);
  // Flushes the bytes to disk. The file stays open, and held, until it is installed or dropped.
  qw::Expected<qw::Ok, std::string> finish();
  // Gives the file the executable's mode and renames it over the executable, then syncs the folder.
  // Refuses, with kChangedBeforeInstall, when its name no longer names this file alone.
  qw::Expected<qw::Ok, std::string> install_over(const std::filesystem::path& executable);

 private:
  StagedFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  bool installed_ = false;
};

// Removes the staged files beside `executable` that no running program holds: what downloads
// ended by a kill or a crash left. Answers how many went. Only regular files of this user with
// exactly the staged name's form are touched; the executable itself never is.
std::size_t remove_abandoned_updates(const std::filesystem::path& executable);

}  // namespace qw::updater
