#include "files/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "files/paths.h"
#include "files/text.h"

namespace qw::files {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and reports the outcome (a failed close can mean lost data on some file systems).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::uint64_t to_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

std::uint64_t now_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

// Rename replaces even a file its owner may not write; refuse such a target the way the user's own
// write permission would.
std::optional<FileError> refuse_unwritable(const std::string& path, const struct stat& details) {
  if ((details.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return error_from_errno(EACCES);
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    const int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS) return error_from_errno(code);
  }
  return std::nullopt;
}

std::optional<FileError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return error_from_errno(errno);
    }
    if (written == 0) return plain_error(ErrorKind::WriteZero, "failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

// Makes the rename itself durable. Some file systems cannot flush a folder; the file is in place
// and its data flushed either way, so a failure here is not the save's failure.
void flush_folder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Reads at most `limit` + 1 bytes, so a caller can tell a file that grew past its limit.
qw::Expected<std::string, FileError> read_up_to(const std::string& path, std::size_t size_hint, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return qw::unexpected(error_from_errno(errno));
  std::string bytes;
  bytes.resize(std::min(std::max<std::size_t>(size_hint + 1, 4096), limit + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return qw::unexpected(error_from_errno(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

qw::Expected<std::string, FileError> read_file(const std::string& path) {
  struct stat details {};
  const std::size_t hint = ::stat(path.c_str(), &details) == 0 ? static_cast<std::size_t>(details.st_size) : 0;
  return read_up_to(path, hint, std::numeric_limits<std::size_t>::max() - 1);
}

qw::Expected<std::string, FileError> read_script(const std::string& path) {
  struct stat details {};
  if (::stat(path.c_str(), &details) != 0) return qw::unexpected(error_from_errno(errno));
  if (details.st_size > static_cast<off_t>(kScriptSizeLimit)) {
    return qw::unexpected(script_read_error(ScriptReadError::TooLarge));
  }
  // The file may grow after its size was read: never hold more than one byte past the limit.
  auto read = read_up_to(path, static_cast<std::size_t>(details.st_size), kScriptSizeLimit);
  if (!read) return read;
  std::string bytes = std::move(*read);
  if (bytes.size() > kScriptSizeLimit) return qw::unexpected(script_read_error(ScriptReadError::TooLarge));

  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (!is_utf8(bytes)) return qw::unexpected(script_read_error(ScriptReadError::NotText));
  return bytes;
}

std::string temporary_path(std::string_view path, long process_id, std::uint64_t nanoseconds) {
  std::string name(file_name(path));
  if (name.empty() || !is_utf8(name)) name = "script";
  const std::string suffix = "." + std::to_string(process_id) + "." + std::to_string(nanoseconds) + ".tmp";
  // A long script name must not push the temporary name past what the file system allows.
  name = std::string(utf8_prefix(name, kMaxNameBytes - 1 - suffix.size()));

  std::string folder = parent_folder(path);
  if (folder.back() != '/') folder += '/';
  return folder + "." + name + suffix;
}

qw::Expected<qw::Ok, FileError> write_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = temporary_path(path, static_cast<long>(::getpid()), now_ns());

  struct stat details {};
  const bool exists = ::stat(path.c_str(), &details) == 0;
  if (exists) {
    if (auto refusal = refuse_unwritable(path, details)) return qw::unexpected(std::move(*refusal));
  }
  const mode_t mode = exists ? (details.st_mode & 07777) : 0666;

  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return qw::unexpected(error_from_errno(errno));

  const auto fail = [&](FileError error) -> qw::Expected<qw::Ok, FileError> {
    fd.reset();
    ::unlink(temporary.c_str());
    return qw::unexpected(std::move(error));
  };

  // The creation mode went through the umask; give back what it took. Never wider than the target's,
  // and not every file system keeps modes, so a refusal here is no reason to fail the save.
  if (exists) ::fchmod(fd.get(), mode);

  if (auto error = write_all(fd.get(), bytes)) return fail(std::move(*error));
  if (::fsync(fd.get()) != 0) return fail(error_from_errno(errno));
  if (fd.close() != 0) return fail(error_from_errno(errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(error_from_errno(errno));
  flush_folder(parent_folder(path));
  return qw::Ok{};
}

std::optional<std::uint64_t> file_modified_ms(const std::string& path) {
  struct stat details {};
  if (::stat(path.c_str(), &details) != 0) return std::nullopt;
  return to_ms(details.st_mtim);
}

std::uint64_t modified_ms_or_zero(const std::string& path) { return file_modified_ms(path).value_or(0); }

ModifiedCheck modified_ms(const std::string& path, std::optional<std::uint64_t> expected) {
  if (!expected) return {};
  const auto disk = file_modified_ms(path);
  if (!disk) return {};
  return ModifiedCheck{*disk != *expected, *disk};
}

}  // namespace qw::files
