/*
 * Saves drafts and copies of scripts as .fountain files. save_draft_file refuses to overwrite a
 * file whose text no longer matches a sync link's synced hash. save_copy writes a new copy beside
 * the script, falling back to an app folder, and save_copy_as writes where a dialog chose. Each
 * copy is staged whole in a temporary file, then linked or renamed under the first free name of
 * "stem.fountain", "stem 2.fountain" and so on up to kMaxCopyNumber. As a result, no existing file
 * is replaced and no copy is seen half written.
 */
#include "copies/copies.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "commands/file_commands.h"
#include "files/disk.h"
#include "files/paths.h"
#include "files/text.h"
#include "log/log.h"
#include "sync/file_identity.h"
#include "sync/unicode.h"

namespace qw::copies {
namespace {

constexpr std::string_view kCopiesTarget = "quorvallen_writer_lib::copies";
constexpr std::string_view kExtension = ".fountain";

const std::string kSelfCopy = "The copy would have been this script itself, so it was not saved.";
const std::string kNotOpen = "A copy is saved beside a script that is open in the app.";
const std::string kTooLarge = "That is too large to be a script.";
const std::string kChooseName = "Choose a folder and a name for the copy.";

// Every failure here reaches the caller as a storage SyncError carrying a sentence for the page.
SyncError storage(std::string message) { return sync::storage_error(std::move(message)); }
// A file command's failure reaches the page as a storage error with the file command's sentence.
SyncError file_command_error(const commands::CommandError& error) { return storage(commands::error_sentence(error)); }

SyncError copy_save_error(const files::FileError& error) { return storage("The copy could not be saved: " + error.text); }

// Compares the last nine bytes with ".fountain", folding only ASCII capitals, so "A.FOUNTAIN" and
// "a.Fountain" both match.
bool ends_with_fountain(std::string_view name) {
  if (name.size() < kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

std::optional<std::string> canonical(const std::string& folder) {
  // realpath with a null buffer allocates its answer, which the unique_ptr frees; a folder that is
  // missing or cannot be resolved gives nullopt.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string join(const std::string& folder, std::string_view name) {
  // Adds a slash only when one is missing; an empty folder yields "/name".
  return (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + std::string(name);
}

// True when writing `candidate` would write the script: the same path, the same file, or the same
// name in the same folder reached another way.
bool is_script_itself(const std::string& candidate, const std::string& script) {
  // Compares the paths first, then whether both name one file on disk. When this runs the
  // candidate has just failed lstat and does not exist, so the later comparison of the name and
  // the resolved folder is what catches the script reached through another route to its folder.
  if (files::same_path(candidate, script) || sync::same_file(candidate, script)) return true;
  if (files::file_name(candidate) != files::file_name(script)) return false;
  const auto a = canonical(files::parent_folder(candidate));
  const auto b = canonical(files::parent_folder(script));
  // If either folder fails to resolve, the candidate is not counted as the script.
  return a && b && *a == *b;
}

std::uint64_t now_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Wall-clock nanoseconds, used with the process id in the temporary file's name.
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

// Loops because write may take only part of the buffer. EINTR retries, and a write of zero bytes
// is reported as WriteZero instead of looping forever.
std::optional<files::FileError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return files::error_from_errno(errno);
    }
    if (written == 0) return files::plain_error(files::ErrorKind::WriteZero, "failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

// Makes the new name durable; a folder that cannot be flushed still holds the whole copy.
void flush_folder(const std::string& folder) {
  // Failures to open or fsync the folder are ignored.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The copy's whole text in a temporary file of the target folder, removed with the object. A copy
// is then linked in under its name, so it is never seen half written, even after a crash, and a
// name already taken is never replaced.
class StagedCopy {
 public:
  // Returns the staged copy only after every byte is written and fsynced and the descriptor
  // closed. On any failure the unique_ptr is dropped and its destructor unlinks the partial file.
  // O_EXCL makes an existing file of that temporary name fail rather than be reused.
  static qw::Expected<std::unique_ptr<StagedCopy>, files::FileError> write(const std::string& folder,
                                                                           const std::string& name,
                                                                           std::string_view contents) {
    auto staged = std::unique_ptr<StagedCopy>(
        new StagedCopy(files::temporary_path(join(folder, name), static_cast<long>(::getpid()), now_ns())));
    const int fd = ::open(staged->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return qw::unexpected(files::error_from_errno(errno));
    // Set as soon as the file exists, so the destructor removes it from here on, whether writing
    // succeeds or not.
    staged->created_ = true;
    std::optional<files::FileError> failure = write_all(fd, contents);
    if (!failure && ::fsync(fd) != 0) failure = files::error_from_errno(errno);
    // A close error is reported only when nothing failed earlier, so the first failure is the one
    // returned.
    if (::close(fd) != 0 && !failure) failure = files::error_from_errno(errno);
    if (failure) return qw::unexpected(std::move(*failure));
    return staged;
  }
  ~StagedCopy() {
    // After a successful link the temporary still exists beside the copy and is removed here;
    // after a rename created_ is false and nothing is unlinked.
    if (created_) ::unlink(path_.c_str());
  }
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  enum class Placed { yes, taken };
  // link refuses an existing target with EEXIST instead of replacing it, so a name taken after the
  // caller's lstat comes back as taken and the caller tries the next number.
  qw::Expected<Placed, files::FileError> place(const std::string& target) {
    if (::link(path_.c_str(), target.c_str()) == 0) return Placed::yes;
    const int code = errno;
    if (code == EEXIST) return Placed::taken;
    // Only these codes are treated as a file system without hard links; any other error is
    // returned as it is.
    if (code != EPERM && code != ENOTSUP && code != EOPNOTSUPP && code != EMLINK) {
      return qw::unexpected(files::error_from_errno(code));
    }
    // A file system without hard links: claim the name, then rename the whole text over it.
    const int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
      if (errno == EEXIST) return Placed::taken;
      return qw::unexpected(files::error_from_errno(errno));
    }
    ::close(claim);
    // The rename replaces only the empty file this call just claimed with O_EXCL; if the rename
    // fails, the claim is unlinked so no empty copy is left.
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      const int failed = errno;
      ::unlink(target.c_str());
      return qw::unexpected(files::error_from_errno(failed));
    }
    // After the rename the temporary path is gone, so the destructor must not unlink it.
    created_ = false;
    return Placed::yes;
  }

 private:
  explicit StagedCopy(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool created_ = false;
};

}  // namespace

// Keeps only the last path component, converted lossily to text, and gives Untitled.fountain when
// that is empty or only white space. No extension is added to a name that is not empty.
std::string suggested_draft_name(std::string_view suggested_name) {
  const std::string name = files::to_text_lossy(files::file_name(suggested_name));
  if (sync::trim_white_space(name).empty()) return "Untitled.fountain";
  return name;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // SHA-256 over the raw bytes; each of the 32 digest bytes becomes two lowercase hex digits, 64
  // characters in all.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    // High nibble first, so a byte 0xA5 becomes "a5".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

SyncResult<records::SavedFile> save_draft_file(files::FileAccess& access, sync::LinkStore& links,
                                               const std::string& path, std::string_view contents) {
  auto linked = links.links_for_file(path);
  if (!linked) return qw::unexpected(std::move(linked).error());
  // Every link of the path is checked. A missing file passes, while an unreadable file or one
  // whose hash differs from the link's synced hash stops the save.
  for (const records::FileLink& link : *linked) {
    auto text = files::read_script(path);
    if (!text && text.error().kind == files::ErrorKind::NotFound) continue;
    if (!text || sha256_hex(*text) != link.synced_hash) {
      return qw::unexpected(storage(
          "That file has changes that have not gone up to Quorvallen yet. Open it and sync it first, or choose "
          "another name."));
    }
  }
  // The links are removed only after every check has passed, and before the script is written.
  if (!linked->empty()) {
    auto removed = links.remove(path);
    if (!removed) return qw::unexpected(std::move(removed).error());
  }
  auto saved = commands::save_script(access, path, contents);
  if (!saved) return qw::unexpected(file_command_error(saved.error()));
  return std::move(*saved);
}

SyncResult<std::optional<records::SavedFile>> save_draft_as(commands::Dialogs& dialogs, files::FileAccess& access,
                                                            sync::LinkStore& links,
                                                            const commands::DialogFolders& folders,
                                                            const SaveDraftAsArgs& args) {
  const std::string& suggested_name = args.suggested_name;
  const std::string& contents = args.contents;
  constexpr std::string_view kLabel = "save draft to a file";
  // Each error that goes through failed is logged under the draft label before it is returned.
  const auto failed = [&](SyncError error) { return qw::unexpected(sync::log_sync_error(kLabel, std::nullopt, std::move(error))); };
  auto chosen = commands::choose_save_path(dialogs, suggested_draft_name(suggested_name),
                                           std::string("Save draft from Quorvallen"), folders.for_script(std::nullopt));
  if (!chosen) return failed(file_command_error(chosen.error()));
  // A cancelled dialog gives an empty optional: a success with nothing saved.
  if (!*chosen) return std::optional<records::SavedFile>();
  auto saved = save_draft_file(access, links, **chosen, contents);
  if (!saved) return failed(std::move(saved).error());
  return std::optional<records::SavedFile>(std::move(*saved));
}

qw::Expected<std::string, std::string> copy_file_name(std::string_view name) {
  // Refuses empty names, leading or trailing white space, a leading dot, any C0 control, DEL or C1
  // control, and either slash. Example: "Draft.fountain" gives "Draft", and "x.txt" fails the
  // extension check.
  const std::string plain = "A copy needs a plain file name.";
  if (name.empty() || sync::trim_white_space(name) != name || name.front() == '.') return qw::unexpected(plain);
  for (std::size_t at = 0; at < name.size();) {
    const sync::CodePoint c = sync::code_point_at(name, at);
    if (c.value <= 0x1F || (c.value >= 0x7F && c.value <= 0x9F) || c.value == '/' || c.value == '\\') {
      return qw::unexpected(plain);
    }
    at += c.bytes;
  }
  // The length test also refuses a name that is only the extension with nothing before it.
  if (name.size() <= kExtension.size() || !ends_with_fountain(name)) {
    return qw::unexpected(std::string("A copy is saved as a .fountain file."));
  }
  return std::string(name.substr(0, name.size() - kExtension.size()));
}

qw::Expected<std::string, CopyFailure> write_new_copy(const std::string& folder, const std::string& stem,
                                                      std::string_view contents, const std::string& script) {
  std::unique_ptr<StagedCopy> staged;
  // Worked: stem "Draft" tries "Draft.fountain", then "Draft 2.fountain", "Draft 3.fountain" and
  // on up to kMaxCopyNumber.
  for (int n = 1; n <= kMaxCopyNumber; ++n) {
    std::string suffix;
    if (n > 1) {
      suffix += ' ';
      suffix += std::to_string(n);
    }
    suffix += kExtension;
    const std::string path = join(folder, stem + suffix);
    struct stat details {};
    // lstat treats a dangling symlink as taken too, so no copy is written through one.
    if (::lstat(path.c_str(), &details) == 0) continue;  // taken: the next number
    // Checked for each free name before anything is written; a match ends the whole search with
    // would_be_script set.
    if (is_script_itself(path, script)) {
      return qw::unexpected(CopyFailure{files::plain_error(files::ErrorKind::Other, kSelfCopy), true});
    }
    // The text is staged once, at the first free name, and the same staged file is placed under
    // each later name tried. Its temporary name comes from the unnumbered name.
    if (!staged) {
      auto written = StagedCopy::write(folder, stem + std::string(kExtension), contents);
      if (!written) return qw::unexpected(CopyFailure{std::move(written).error(), false});
      staged = std::move(*written);
    }
    auto placed = staged->place(path);
    if (!placed) return qw::unexpected(CopyFailure{std::move(placed).error(), false});
    // When the name turns out to be taken, the loop moves on to the next number and reuses the
    // staged file.
    if (*placed == StagedCopy::Placed::yes) {
      flush_folder(folder);
      files::remove_stale_temporaries(path);
      return path;
    }
  }
  // Every number up to kMaxCopyNumber was already taken, either before or during placing.
  files::FileError error = files::error_from_errno(EEXIST);
  error.text = "too many copies with that name";
  return qw::unexpected(CopyFailure{std::move(error), false});
}

SyncResult<records::SavedCopy> save_copy(const files::FileAccess& access, const CopiesFolder& fallback,
                                         const SaveCopyArgs& args) {
  const std::string& script = args.path;
  const std::string& suggested_name = args.suggested_name;
  const std::string_view contents = args.contents;
  // Checks run in order: the script is open in the app, the name has the right shape, the text
  // fits, and the path is absolute. An unopened script is refused before its name is judged.
  if (!access.is_allowed(script)) return qw::unexpected(storage(kNotOpen));
  auto stem = copy_file_name(suggested_name);
  if (!stem) return qw::unexpected(storage(std::move(stem).error()));
  if (contents.size() > kMaxCopyBytes) return qw::unexpected(storage(kTooLarge));
  // A script without an absolute path and a file name has no folder to write beside.
  if (script.empty() || script.front() != '/' || files::file_name(script).empty()) {
    return qw::unexpected(storage("A copy is saved beside a script that has been saved."));
  }

  const auto answer = [](const std::string& path, bool beside) {
    return records::SavedCopy{files::path_text(path), files::path_text(files::file_name(path)), beside};
  };
  // The copy goes beside the script first. Any failure other than landing on the script itself
  // falls back to the copies folder, with a warning logged.
  auto beside = write_new_copy(files::parent_folder(script), *stem, contents, script);
  if (beside) return answer(*beside, true);
  if (beside.error().would_be_script) return qw::unexpected(storage(kSelfCopy));

  log::warn(kCopiesTarget, "a sync copy could not be saved beside its script (" + beside.error().error.text +
                               "); saving it in the app's data folder");
  std::error_code made;
  // create_directories succeeds for a folder that already exists, so made is set only when the
  // folder cannot be made.
  std::filesystem::create_directories(fallback.path, made);
  if (made) return qw::unexpected(copy_save_error(files::error_from_errno(made.value())));
  auto elsewhere = write_new_copy(fallback.path, *stem, contents, script);
  if (!elsewhere) {
    if (elsewhere.error().would_be_script) return qw::unexpected(storage(kSelfCopy));
    return qw::unexpected(copy_save_error(elsewhere.error().error));
  }
  // beside false marks a copy that was saved in the fallback folder.
  return answer(*elsewhere, false);
}

SyncResult<std::optional<records::SavedCopy>> save_copy_as(commands::Dialogs& dialogs,
                                                           const files::FileAccess& access,
                                                           const commands::DialogFolders& folders,
                                                           const SaveCopyArgs& args) {
  const std::string& script = args.path;
  const std::string& suggested_name = args.suggested_name;
  const std::string_view contents = args.contents;
  if (!access.is_allowed(script)) return qw::unexpected(storage(kNotOpen));
  // The suggested name is checked before the dialog opens, so a bad name never brings one up; its
  // stem is discarded because the chosen name is checked again.
  if (auto stem = copy_file_name(suggested_name); !stem) return qw::unexpected(storage(std::move(stem).error()));

  auto chosen = dialogs.choose_file_to_save(commands::FileFilter{"Fountain screenplay", {"fountain"}}, suggested_name,
                                            std::string("Save a copy"), folders.for_script(script));
  if (!chosen) return qw::unexpected(storage("Choose a folder on this computer for the copy."));
  if (!*chosen) return std::optional<records::SavedCopy>();
  const std::string& path = **chosen;

  // The size is checked only after a place is chosen.
  if (contents.size() > kMaxCopyBytes) return qw::unexpected(storage(kTooLarge));
  const std::string_view chosen_name = files::file_name(path);
  if (path.empty() || path.front() != '/' || chosen_name.empty() || !files::is_utf8(chosen_name)) {
    return qw::unexpected(storage(kChooseName));
  }
  std::string name(chosen_name);
  // A chosen name without .fountain loses whatever extension files::has_extension finds, with its
  // dot, and gains .fountain: "Notes.txt" becomes "Notes.fountain". A name left with an empty stem
  // is refused.
  if (!ends_with_fountain(name)) {
    std::string_view stem = chosen_name;
    if (files::has_extension(stem)) stem.remove_suffix(files::extension(stem).size() + 1);
    if (stem.empty()) return qw::unexpected(storage(kChooseName));
    name = std::string(stem) + std::string(kExtension);
  }
  // The rebuilt name passes the same checks as a suggested one, so control characters or a leading
  // dot in the chosen name are refused.
  auto stem = copy_file_name(name);
  if (!stem) return qw::unexpected(storage(std::move(stem).error()));

  const std::string folder = files::parent_folder(path);
  // The chosen name is a starting point: if it is taken, a numbered name such as "Notes
  // 2.fountain" is written instead, so the picked file is never replaced.
  auto written = write_new_copy(folder, *stem, contents, script);
  if (!written) {
    if (written.error().would_be_script) return qw::unexpected(storage(kSelfCopy));
    return qw::unexpected(copy_save_error(written.error().error));
  }
  const auto chosen_folder = canonical(folder);
  const auto script_folder = canonical(files::parent_folder(script));
  // beside is true only when both folders resolve and match; a folder that fails to resolve counts
  // as not beside.
  const bool beside = chosen_folder && script_folder && *chosen_folder == *script_folder;
  return std::optional<records::SavedCopy>(
      records::SavedCopy{files::path_text(*written), files::path_text(files::file_name(*written)), beside});
}

}  // namespace qw::copies
