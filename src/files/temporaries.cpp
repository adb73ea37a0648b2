/*
 * Names the short-lived files beside a target as ".{name}.{pid}.{ns}{suffix}", reads those names
 * back, and deletes the ones left by processes that are gone. `remove_stale_temporaries` lists the
 * target's folder and parses each name. It checks whether the named process is still running with
 * a null signal. For an old copy it rebuilds the name that copy would have for this target and
 * requires an exact match. It removes only regular files owned by the effective user, without
 * following links.
 */
#include "files/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "files/paths.h"
#include "files/text.h"

namespace qw::files {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kWriteSuffix = ".tmp";
constexpr std::string_view kOldCopySuffix = ".old";

std::string folder_with_separator(std::string_view path) {
  std::string folder = parent_folder(path);
  // `parent_folder` never returns an empty string, so `back()` is valid. "/" stays as it is and
  // "." becomes "./".
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string short_lived_path(std::string_view path, long process_id, std::uint64_t nanoseconds,
                             std::string_view kind_suffix) {
  std::string name(file_name(path));
  // This covers names such as those of "/" or "..", and any non-UTF-8 name.
  if (name.empty() || !is_utf8(name)) name = "script";
  std::string suffix(1, '.');
  suffix += std::to_string(process_id);
  suffix += '.';
  suffix += std::to_string(nanoseconds);
  suffix += kind_suffix;
  // A long script name must not push the temporary name past what the file system allows.
  name = std::string(utf8_prefix(name, kMaxNameBytes - 1 - suffix.size()));
  return folder_with_separator(path) + "." + name + suffix;
}

// The decimal number that ends `text` (after its last dot), removed from it.
template <class Number>
std::optional<Number> take_last_number(std::string_view& text) {
  // Numbers are taken from the right. For example, ".a.b.42.7" gives 7 first, then 42, and leaves
  // ".a.b".
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(dot + 1);
  Number value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters that are not digits, as in "12x", make the whole name unrecognised.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  text = text.substr(0, dot);
  return value;
}

bool process_is_gone(long process_id) {
  // Ids of zero or less, and this process's own id, count as running, so their files are never
  // removed.
  if (process_id <= 0 || process_id == static_cast<long>(::getpid())) return false;
  // Only ESRCH proves the process is gone. EPERM means it exists under another user, so it counts
  // as running.
  return ::kill(static_cast<pid_t>(process_id), 0) != 0 && errno == ESRCH;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string temporary_path(std::string_view path, long process_id, std::uint64_t nanoseconds) {
  return short_lived_path(path, process_id, nanoseconds, kWriteSuffix);
}

std::string old_copy_path(std::string_view path, long process_id, std::uint64_t nanoseconds) {
  return short_lived_path(path, process_id, nanoseconds, kOldCopySuffix);
}

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
  TemporaryName parsed;
  if (name.ends_with(kWriteSuffix)) {
    parsed.kind = TemporaryKind::Write;
    name.remove_suffix(kWriteSuffix.size());
  } else if (name.ends_with(kOldCopySuffix)) {
    parsed.kind = TemporaryKind::OldCopy;
    name.remove_suffix(kOldCopySuffix.size());
  } else {
    return std::nullopt;
  }
  const auto nanoseconds = take_last_number<std::uint64_t>(name);
  if (!nanoseconds) return std::nullopt;
  const auto process_id = take_last_number<long>(name);
  if (!process_id) return std::nullopt;
  // What is left is the dot and the target's name.
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  parsed.process_id = *process_id;
  parsed.nanoseconds = *nanoseconds;
  return parsed;
}

void remove_stale_temporaries(const std::string& target) {
  const std::string folder = parent_folder(target);
  // `DirCloser` closes the directory on every way out of the function.
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  // The checks and removals below use names relative to this open directory.
  const int folder_fd = ::dirfd(dir.get());
  const std::string target_file(file_name(target));
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    const auto parsed = parse_temporary_name(name);
    // Write temporaries of any target in the folder are removed once their process is gone, but
    // old copies only of this target.
    if (!parsed || !process_is_gone(parsed->process_id)) continue;
    if (parsed->kind == TemporaryKind::OldCopy &&
        file_name(old_copy_path(target_file, parsed->process_id, parsed->nanoseconds)) != name) {
      continue;  // another file's old text, perhaps its only copy
    }
    struct stat details {};
    // Only files this user made: another user's file of that shape is none of ours.
    if (::fstatat(folder_fd, entry->d_name, &details, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(details.st_mode) ||
        details.st_uid != ::geteuid()) {
      continue;
    }
    ::unlinkat(folder_fd, entry->d_name, 0);
  }
}

}  // namespace qw::files
