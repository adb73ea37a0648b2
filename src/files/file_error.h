#pragma once
// The error value of every file operation, and the sentence the writer reads for it. Errors stay
// values up to where a command answers; the sentence is made there, once.

#include <optional>
#include <string>
#include <string_view>

namespace qw::files {

// The usual classification of I/O errors; only these are told apart by the program.
enum class ErrorKind { NotFound, PermissionDenied, InvalidData, Interrupted, WriteZero, Other };

// The two refusals of read_script; both travel as kind InvalidData.
enum class ScriptReadError { TooLarge, NotText };

struct FileError {
  ErrorKind kind = ErrorKind::Other;
  std::optional<int> os_code;  // errno, when a system call failed
  std::string text;            // the system's message with its code, or the error's own text
  std::optional<ScriptReadError> script;
};

// What the writer was doing; chooses the family of sentences.
enum class FileOperation { Open, Save, Export };

// A failed operation on one of the writer's files, with all its sentence needs.
struct FileFailure {
  FileOperation operation = FileOperation::Open;
  std::string path;
  FileError error;
};

// A file whose path is not UTF-8 text: the page names files by their path as text, so it could
// never name this one again (to save it, say). Refused before any system call.
struct UnnamablePath {
  FileOperation operation = FileOperation::Open;
  std::string path;
};

FileError error_from_errno(int code);
FileError script_read_error(ScriptReadError which);
// An error of the program's own (no system call behind it).
FileError plain_error(ErrorKind kind, std::string text);

std::string_view kind_name(ErrorKind kind);
std::string_view operation_name(FileOperation operation);

// The sentence for the writer, `name` being the display name of the file concerned (shown in curly
// quotes). Also logs one warning under the files target.
std::string file_error_message(FileOperation operation, std::string_view name, const FileError& error);

// The sentence for a file whose path is not UTF-8 text: the page names files by their path as
// text, so it could never name this one again to save it.
std::string unnamable_path_message(FileOperation operation, std::string_view name);

// The two sentences above, for the file the failure names (by its display name).
std::string failure_message(const FileFailure& failure);
std::string failure_message(const UnnamablePath& failure);

}  // namespace qw::files
