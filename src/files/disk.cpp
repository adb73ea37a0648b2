#include "files/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <utility>

#include "files/paths.h"
#include "files/text.h"

namespace qw::files {
namespace {

constexpr int kMaxLinkHops = 40;  // as many as the system itself follows

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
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

std::uint64_t now_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

FileError not_regular_error(const struct stat& details) {
  if (S_ISDIR(details.st_mode)) return error_from_errno(EISDIR);
  return plain_error(ErrorKind::InvalidData, "not a regular file");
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

// Makes a new or renamed name durable. Some file systems cannot flush a folder; the file's data is
// flushed either way, so a failure here is not the save's failure.
void flush_folder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Opens a regular file for reading without ever waiting: a named pipe with no writer would block
// the open for ever, so it is opened non-blocking and refused once its details show what it is.
qw::Expected<Fd, FileError> open_regular(const std::string& path, int access) {
  Fd fd(::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return qw::unexpected(error_from_errno(errno));
  struct stat details {};
  if (::fstat(fd.get(), &details) != 0) return qw::unexpected(error_from_errno(errno));
  if (!S_ISREG(details.st_mode)) return qw::unexpected(not_regular_error(details));
  return fd;
}

// Reads from the start at most `limit` + 1 bytes, so a caller can tell a file that grew past its limit.
qw::Expected<std::string, FileError> read_up_to(int fd, std::size_t size_hint, std::size_t limit) {
  std::string bytes;
  bytes.resize(std::min(std::max<std::size_t>(size_hint + 1, 4096), limit + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::pread(fd, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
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

// Details of what `path` names, refusing anything but a regular file (or a missing one, which the
// open then reports) before it is opened: opening some devices does something by itself.
qw::Expected<std::size_t, FileError> regular_size(const std::string& path) {
  struct stat details {};
  if (::stat(path.c_str(), &details) != 0) return std::size_t{0};
  if (!S_ISREG(details.st_mode)) return qw::unexpected(not_regular_error(details));
  return static_cast<std::size_t>(details.st_size);
}

// A link in a folder anyone may write to (with the sticky bit, like /tmp) is followed only when it
// belongs to the writer or to the folder's owner, as the system itself does when protecting links:
// otherwise another user could point a script's name at any of the writer's files.
bool may_follow(const std::string& link, const struct stat& link_details) {
  struct stat folder {};
  if (::stat(parent_folder(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link_details.st_uid == ::geteuid() || link_details.st_uid == folder.st_uid;
}

// The file `path` ends at once its symbolic links are followed; a link to nothing ends at the name
// it points to, where a new file will be made.
qw::Expected<std::string, FileError> follow_links(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat details {};
    if (::lstat(current.c_str(), &details) != 0 || !S_ISLNK(details.st_mode)) return current;
    if (!may_follow(current, details)) return qw::unexpected(error_from_errno(EACCES));

    std::string link(static_cast<std::size_t>(details.st_size > 0 ? details.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
    if (length < 0) return qw::unexpected(error_from_errno(errno));
    if (static_cast<std::size_t>(length) >= link.size()) return qw::unexpected(error_from_errno(ENAMETOOLONG));
    link.resize(static_cast<std::size_t>(length));
    if (link.empty()) return qw::unexpected(error_from_errno(ENOENT));
    if (link.front() != '/') {
      std::string folder = parent_folder(current);
      if (folder.back() != '/') folder += '/';
      link = folder + link;
    }
    current = std::move(link);
  }
  return qw::unexpected(error_from_errno(ELOOP));
}

// A file the saver does not own is given back to its owner and group, where the system allows it
// (any owner for the superuser, a group the saver belongs to for others).
void keep_owner(int fd, const struct stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Creates `path` (never an existing file), writes `bytes` whole and flushes them; removes it again
// on any failure.
qw::Expected<qw::Ok, FileError> write_new_file(const std::string& path, std::string_view bytes, mode_t mode,
                                               const struct stat* old) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return qw::unexpected(error_from_errno(errno));
  const auto fail = [&](FileError error) -> qw::Expected<qw::Ok, FileError> {
    fd.reset();
    ::unlink(path.c_str());
    return qw::unexpected(std::move(error));
  };
  if (old) {
    keep_owner(fd.get(), *old);
    // The creation mode went through the umask (and a change of owner may clear some bits): give
    // back what was taken. Not every file system keeps modes, so a refusal is no reason to fail.
    ::fchmod(fd.get(), mode);
  }
  if (auto error = write_all(fd.get(), bytes)) return fail(std::move(*error));
  if (::fsync(fd.get()) != 0) return fail(error_from_errno(errno));
  if (fd.close() != 0) return fail(error_from_errno(errno));
  return qw::Ok{};
}

FileError replace_declined() { return plain_error(ErrorKind::Interrupted, std::string(kReplaceDeclined)); }

qw::Expected<qw::Ok, FileError> replace_by_rename(const std::string& target, const struct stat* old,
                                                  std::string_view bytes, const StillWanted& still_wanted) {
  const std::string temporary = temporary_path(target, static_cast<long>(::getpid()), now_ns());
  const mode_t mode = old ? (old->st_mode & 07777) : 0666;
  auto written = write_new_file(temporary, bytes, mode, old);
  if (!written) return written;
  if (still_wanted && !still_wanted()) {
    ::unlink(temporary.c_str());
    return qw::unexpected(replace_declined());
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const FileError error = error_from_errno(errno);
    ::unlink(temporary.c_str());
    return qw::unexpected(error);
  }
  flush_folder(parent_folder(target));
  return qw::Ok{};
}

// Puts `bytes` into the open file from its start and cuts it to their length.
std::optional<FileError> overwrite(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return error_from_errno(errno);
  if (auto error = write_all(fd, bytes)) return error;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return error_from_errno(errno);
  if (::fsync(fd) != 0) return error_from_errno(errno);
  return std::nullopt;
}

// A file with several names cannot be replaced without detaching it from the others: it is
// rewritten in place, but only once a complete copy of its old text is durable beside it. A crash
// in between leaves that copy; a failed rewrite puts the old text back.
qw::Expected<qw::Ok, FileError> rewrite_in_place(const std::string& target, std::string_view bytes,
                                                 const StillWanted& still_wanted) {
  // Nothing new is written beside the file before its old text is overwritten: asked first.
  if (still_wanted && !still_wanted()) return qw::unexpected(replace_declined());
  auto fd = open_regular(target, O_RDWR);
  if (!fd) return qw::unexpected(std::move(fd.error()));
  auto old_text = read_up_to(fd->get(), 0, std::numeric_limits<std::size_t>::max() - 1);
  if (!old_text) return qw::unexpected(std::move(old_text.error()));

  const std::string copy = old_copy_path(target, static_cast<long>(::getpid()), now_ns());
  auto copied = write_new_file(copy, *old_text, 0600, nullptr);
  if (!copied) return copied;
  const std::string folder = parent_folder(target);
  flush_folder(folder);

  if (auto error = overwrite(fd->get(), bytes)) {
    if (!overwrite(fd->get(), *old_text)) ::unlink(copy.c_str());
    return qw::unexpected(std::move(*error));
  }
  if (fd->close() != 0) return qw::unexpected(error_from_errno(errno));
  ::unlink(copy.c_str());
  flush_folder(folder);
  return qw::Ok{};
}

}  // namespace

qw::Expected<std::string, FileError> read_file(const std::string& path) {
  auto size = regular_size(path);
  if (!size) return qw::unexpected(std::move(size.error()));
  auto fd = open_regular(path, O_RDONLY);
  if (!fd) return qw::unexpected(std::move(fd.error()));
  return read_up_to(fd->get(), *size, std::numeric_limits<std::size_t>::max() - 1);
}

qw::Expected<std::string, FileError> read_script(const std::string& path) {
  struct stat details {};
  if (::stat(path.c_str(), &details) != 0) return qw::unexpected(error_from_errno(errno));
  if (!S_ISREG(details.st_mode)) return qw::unexpected(not_regular_error(details));
  if (details.st_size > static_cast<off_t>(kScriptSizeLimit)) {
    return qw::unexpected(script_read_error(ScriptReadError::TooLarge));
  }
  auto fd = open_regular(path, O_RDONLY);
  if (!fd) return qw::unexpected(std::move(fd.error()));
  // The file may grow after its size was read: never hold more than one byte past the limit.
  auto read = read_up_to(fd->get(), static_cast<std::size_t>(details.st_size), kScriptSizeLimit);
  if (!read) return read;
  std::string bytes = std::move(*read);
  if (bytes.size() > kScriptSizeLimit) return qw::unexpected(script_read_error(ScriptReadError::TooLarge));

  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (!is_utf8(bytes)) return qw::unexpected(script_read_error(ScriptReadError::NotText));
  return bytes;
}

bool is_replace_declined(const FileError& error) {
  return error.kind == ErrorKind::Interrupted && !error.os_code && error.text == kReplaceDeclined;
}

qw::Expected<qw::Ok, FileError> write_file(const std::string& path, std::string_view bytes,
                                           const StillWanted& still_wanted) {
  auto target = follow_links(path);
  if (!target) return qw::unexpected(std::move(target.error()));

  struct stat details {};
  const bool exists = ::stat(target->c_str(), &details) == 0;
  if (exists) {
    if (auto refusal = refuse_unwritable(*target, details)) return qw::unexpected(std::move(*refusal));
  }
  const bool linked = exists && S_ISREG(details.st_mode) && details.st_nlink > 1;
  auto written = linked ? rewrite_in_place(*target, bytes, still_wanted)
                        : replace_by_rename(*target, exists ? &details : nullptr, bytes, still_wanted);
  if (written) remove_stale_temporaries(*target);
  return written;
}

std::optional<std::uint64_t> file_modified_ms(const std::string& path) {
  const auto stamp = file_stamp(path);
  if (!stamp) return std::nullopt;
  return stamp->modified_ms();
}

std::uint64_t modified_ms_or_zero(const std::string& path) { return file_modified_ms(path).value_or(0); }

}  // namespace qw::files
