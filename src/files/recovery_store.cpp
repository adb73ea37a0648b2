#include "files/recovery_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/disk.h"

namespace qw::files {

qw::Expected<qw::Ok, FileError> write_recovery(const RecoveryStore& store, const records::Recovery& recovery) {
  struct stat details {};
  if (::stat(store.path.c_str(), &details) != 0) {
    // Claim the name first; an existing file is never truncated here, and the outcome does not
    // matter: the write below is what counts.
    const int fd = ::open(store.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
  }
  return write_file(store.path, records::recovery_to_json(recovery));
}

std::optional<records::Recovery> read_recovery(const RecoveryStore& store) {
  auto document = read_file(store.path);
  if (!document) return std::nullopt;
  auto recovery = records::recovery_from_json(*document);
  if (!recovery) return std::nullopt;
  return std::move(*recovery);
}

qw::Expected<qw::Ok, FileError> clear_recovery(const RecoveryStore& store) {
  if (::unlink(store.path.c_str()) != 0 && errno != ENOENT) return qw::unexpected(error_from_errno(errno));
  return qw::Ok{};
}

}  // namespace qw::files
