#include "files/file_error.h"

#include <cerrno>
#include <system_error>

#include "files/paths.h"
#include "log/log.h"

namespace qw::files {
namespace {

constexpr std::string_view kLogTarget = "quorvallen_writer_lib::files";

// Only ENOENT, EACCES/EPERM and EINTR get a kind of their own. Every other code becomes Other, and
// the finer detail stays in `os_code` for `class_of`.
ErrorKind kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EINTR: return ErrorKind::Interrupted;
    default: return ErrorKind::Other;
  }
}

// Finer than `ErrorKind`, because it also draws on `os_code` and on the script refusal.
enum class ErrorClass { NotFound, PermissionDenied, TooLarge, NotText, DiskFull, ReadOnly, Locked, Other };

// The order of the tests matters: the kind is checked first, then the script refusal, then the
// errno. For example, `error_from_errno(ENOSPC)` has kind Other and code ENOSPC, so it lands in
// DiskFull. `plain_error(NotFound, …)` lands in NotFound even though it has no code.
ErrorClass class_of(const FileError& error) {
  if (error.kind == ErrorKind::NotFound) return ErrorClass::NotFound;
  if (error.kind == ErrorKind::PermissionDenied) return ErrorClass::PermissionDenied;
  if (error.script) return *error.script == ScriptReadError::TooLarge ? ErrorClass::TooLarge : ErrorClass::NotText;
  if (error.os_code) {
    switch (*error.os_code) {
      case ENOSPC:
      case EDQUOT: return ErrorClass::DiskFull;
      case EROFS: return ErrorClass::ReadOnly;
      case EBUSY:
      case ETXTBSY: return ErrorClass::Locked;
      default: break;
    }
  }
  return ErrorClass::Other;
}

std::string quoted(std::string_view name) {
  // Curly opening and closing quotes, U+201C and U+201D, encoded as UTF-8.
  std::string out = "\u201C";
  out += name;
  out += "\u201D";
  return out;
}

}  // namespace

FileError error_from_errno(int code) {
  // The text is the system's message followed by " (os error N)", N being the code.
  return FileError{kind_of_errno(code), code,
                   std::system_category().message(code) + " (os error " + std::to_string(code) + ")",
                   std::nullopt};
}

FileError script_read_error(ScriptReadError which) {
  // `os_code` stays empty, so `class_of` reaches the script test.
  return FileError{ErrorKind::InvalidData, std::nullopt,
                   which == ScriptReadError::TooLarge ? "too large to be a script" : "not UTF-8 text", which};
}

FileError plain_error(ErrorKind kind, std::string text) {
  return FileError{kind, std::nullopt, std::move(text), std::nullopt};
}

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::PermissionDenied: return "permission denied";
    case ErrorKind::InvalidData: return "invalid data";
    case ErrorKind::Interrupted: return "interrupted";
    case ErrorKind::WriteZero: return "write zero";
    case ErrorKind::Other: return "other";
  }
  // Reached only for a value outside the enumerators. The same holds for the return in
  // `operation_name`.
  return "other";
}

std::string_view operation_name(FileOperation operation) {
  switch (operation) {
    case FileOperation::Open: return "Open";
    case FileOperation::Save: return "Save";
    case FileOperation::Export: return "Export";
  }
  return "Open";
}

std::string file_error_message(FileOperation operation, std::string_view name, const FileError& error) {
  // The log line is built only when warnings would be written, so no string work is done
  // otherwise.
  if (log::enabled(log::Level::warn)) {
    std::string line(operation_name(operation));
    line += " failed for ";
    line += name;
    line += ": ";
    line += error.text;
    line += " (kind ";
    line += kind_name(error.kind);
    line += ", os ";
    line += error.os_code ? std::to_string(*error.os_code) : std::string("none");
    line += ")";
    log::warn(kLogTarget, line);
  }

  const std::string file = quoted(name);
  // Export is neither `open` nor `save`. It gets the save-style sentences with the advice that
  // does not mention Save As.
  const bool open = operation == FileOperation::Open;
  const bool save = operation == FileOperation::Save;
  const std::string folder_advice = save ? "Choose another folder with Save As" : "Choose another folder";
  const std::string drive_advice = save ? "save to another drive with Save As" : "choose another drive";

  switch (class_of(error)) {
    case ErrorClass::NotFound:
      // For Save and Export the sentence blames the folder instead of the file.
      if (open) return file + " isn't there any more. It may have been moved, renamed or deleted.";
      return "The folder for " + file + " isn't there any more. " + folder_advice + ".";
    case ErrorClass::PermissionDenied:
      if (open) {
        return "Quorvallen Writer isn't allowed to open " + file +
               ". Check the file's permissions, or copy it to a folder you own.";
      }
      return "Quorvallen Writer can't save here. " + folder_advice + ".";
    case ErrorClass::DiskFull:
      return "The disk is full, so " + file + " wasn't saved. Free up some space, or " +
             (open ? std::string("save to another drive with Save As") : drive_advice) + ".";
    case ErrorClass::ReadOnly:
      if (open) return file + " is on a read-only drive.";
      return "This drive is read-only, so " + file + " wasn't saved. " + folder_advice + ".";
    case ErrorClass::Locked:
      // Only Open asks the writer to try again; Save and Export ask them to save again.
      return "Another program has " + file + " locked. Close it there, then " +
             (open ? "try again." : "save again.");
    case ErrorClass::TooLarge:
      return file + " is too large to be a script (over 16 MB), so Quorvallen Writer won't open it.";
    case ErrorClass::NotText:
      return file +
             " isn't plain text, so Quorvallen Writer can't open it without risking the words in it. "
             "Scripts from Final Draft or Word come in through Import.";
    case ErrorClass::Other:
      break;
  }
  // For example, an Export that fails with EIO gives "Could not export “name”: " followed by the
  // system's text.
  const std::string_view verb = open ? "open" : save ? "save" : "export";
  return "Could not " + std::string(verb) + " " + file + ": " + error.text;
}

std::string unnamable_path_message(FileOperation operation, std::string_view name) {
  const std::string because =
      quoted(name) + " has a name (or is in a folder) that isn't UTF-8 text, so Quorvallen Writer can't keep track of it. ";
  if (operation == FileOperation::Open) return because + "Rename it, then open it again.";
  return because + "Choose another name or folder with Save As.";
}

std::string failure_message(const FileFailure& failure) {
  // `display_name` gives the path's final name, or the whole path when it has none, as text.
  return file_error_message(failure.operation, display_name(failure.path), failure.error);
}

std::string failure_message(const UnnamablePath& failure) {
  return unnamable_path_message(failure.operation, display_name(failure.path));
}

}  // namespace qw::files
