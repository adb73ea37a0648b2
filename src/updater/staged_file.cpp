#include "updater/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qw::updater {
namespace {

std::string system_error(const std::string& what, int error) { return what + ": " + std::strerror(error) + "."; }

bool means_not_ours(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

qw::Expected<StagedFile, std::string> StagedFile::create_beside(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
    return qw::unexpected(system_error("Could not prepare the update in " + folder.string(), errno));
  }
  std::string hidden(1, '.');
  hidden += executable.filename().string();
  hidden += ".update-XXXXXX";
  std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
    return qw::unexpected(system_error("Could not prepare the update in " + folder.string(), errno));
  }
  return StagedFile(std::filesystem::path(name.data()), fd);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), installed_(other.installed_) {
  other.fd_ = -1;
  other.installed_ = true;  // the moved-from object owns nothing to remove
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!installed_) ::unlink(path_.c_str());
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
  int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return qw::unexpected(system_error("Could not write the update", error));
  }
  if (::close(fd) != 0) return qw::unexpected(system_error("Could not write the update", errno));
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> StagedFile::install_over(const std::filesystem::path& executable) {
  if (auto finished = finish(); !finished) return finished;
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) {
    return qw::unexpected(system_error("Could not read the program file " + executable.string(), errno));
  }
  if (::chmod(path_.c_str(), info.st_mode & 07777) != 0) {
    return qw::unexpected(system_error("Could not install the update", errno));
  }
  if (::rename(path_.c_str(), executable.c_str()) != 0) {
    if (means_not_ours(errno)) return qw::unexpected(std::string(kManagedBySystem));
    return qw::unexpected(system_error("Could not install the update", errno));
  }
  installed_ = true;
  // The rename lasts only once the folder's entry is on disk too.
  int folder = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return qw::Ok{};
}

}  // namespace qw::updater
