#include "updater/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace qw::updater {
namespace {

std::string system_error(const std::string& what, int error) { return what + ": " + std::strerror(error) + "."; }

bool means_not_ours(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::string staged_prefix(const std::filesystem::path& executable) {
  // Built by appending: GCC 12 warns (-Wrestrict) on "." + std::string.
  std::string prefix(1, '.');
  prefix += executable.filename().string();
  prefix += ".update-";
  return prefix;
}

constexpr std::size_t kUniqueChars = 6;  // what mkostemp puts in place of its XXXXXX

bool is_staged_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueChars || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` is, itself and not through a link, the file open as `fd`, and that file
// has no other name that could change it later.
bool names_only(int folder, const char* name, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(named.st_mode) && same_file(opened, named) && named.st_nlink == 1;
}

// A descriptor closed with its scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// Removes `name` in `folder` if it is a file of ours that nobody holds.
bool remove_if_abandoned(int folder, const char* name) {
  const OwnedFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return false;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a running download holds it
  // Still the file that was opened, not one made under the same name meanwhile.
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(opened, named)) return false;
  return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace

std::size_t remove_abandoned_updates(const std::filesystem::path& executable) {
  const std::string prefix = staged_prefix(executable);
  const std::filesystem::path folder_path = executable.parent_path();
  const OwnedFd folder(::open(folder_path.empty() ? "." : folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return 0;
  std::vector<std::string> candidates;
  {
    const int listed = ::dup(folder.get());
    std::unique_ptr<DIR, DirCloser> listing(listed >= 0 ? ::fdopendir(listed) : nullptr);
    if (!listing) {
      if (listed >= 0) ::close(listed);
      return 0;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
      if (is_staged_name(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);
    }
  }
  std::size_t removed = 0;
  for (const auto& name : candidates) removed += remove_if_abandoned(folder.get(), name.c_str()) ? 1 : 0;
  return removed;
}

qw::Expected<StagedFile, std::string> StagedFile::create_beside(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
    return qw::unexpected(system_error("Could not prepare the update in " + folder.string(), errno));
  }
  const std::string pattern = (folder / (staged_prefix(executable) + "XXXXXX")).string();
  for (int tries = 0; tries < 3; ++tries) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
      return qw::unexpected(system_error("Could not prepare the update in " + folder.string(), errno));
    }
    // Another program's clean-up may take the file in the moment before it is held: then make another.
    struct stat info {};
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (::fstat(fd, &info) == 0 && info.st_nlink > 0) return StagedFile(std::filesystem::path(name.data()), fd);
    ::close(fd);
  }
  return qw::unexpected("Could not prepare the update in " + folder.string() + ".");
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), installed_(other.installed_) {
  other.fd_ = -1;
  other.installed_ = true;  // the moved-from object owns nothing to remove
}

StagedFile::~StagedFile() {
  // Removed while still held, so no clean-up takes it for abandoned first.
  if (!installed_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

qw::Expected<qw::Ok, std::string> StagedFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return qw::unexpected(system_error("Could not write the update", errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> StagedFile::finish() {
  if (fd_ < 0) return qw::Ok{};
  if (::fsync(fd_) != 0) return qw::unexpected(system_error("Could not write the update", errno));
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> StagedFile::install_over(const std::filesystem::path& executable) {
  if (auto finished = finish(); !finished) return finished;
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) {
    return qw::unexpected(system_error("Could not read the program file " + executable.string(), errno));
  }
  if (::fchmod(fd_, info.st_mode & 07777) != 0) {
    return qw::unexpected(system_error("Could not install the update", errno));
  }
  const std::filesystem::path folder_path = executable.parent_path();
  const OwnedFd folder(::open(folder_path.empty() ? "." : folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return qw::unexpected(system_error("Could not install the update", errno));
  const std::string staged_name = path_.filename().string();
  const std::string program_name = executable.filename().string();
  // The checked bytes are this open file's; a file or link put under its name would go in unchecked.
  if (!names_only(folder.get(), staged_name.c_str(), fd_)) return qw::unexpected(std::string(kChangedBeforeInstall));
  if (::renameat(folder.get(), staged_name.c_str(), folder.get(), program_name.c_str()) != 0) {
    if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
    return qw::unexpected(system_error("Could not install the update", errno));
  }
  installed_ = true;  // the staged name is gone: whatever it was, nothing is left to remove
  // A swap in the moment between the look and the rename: never report as installed what was not checked.
  if (!names_only(folder.get(), program_name.c_str(), fd_)) return qw::unexpected(std::string(kChangedBeforeInstall));
  ::close(fd_);
  fd_ = -1;
  // The rename lasts only once the folder's entry is on disk too.
  ::fsync(folder.get());
  return qw::Ok{};
}

}  // namespace qw::updater
