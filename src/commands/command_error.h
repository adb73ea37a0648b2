#pragma once
// How a file command fails. The failure travels as a value, with what its sentence needs, up to
// the command's answer, where error_sentence makes the one sentence the writer reads.

#include <string>
#include <variant>

#include "common/expected.h"
#include "files/file_error.h"

namespace qw::commands {

// Requests refused before any file is touched.
enum class Refusal {
  not_recent,           // opening by path a file the recent list does not hold
  not_chosen,           // saving by path a file the writer never chose
  not_open,             // naming a file that is not open
  export_not_raw,       // export bytes sent as a JSON body
  export_kind_unknown,  // an export kind header that names no kind
  not_local,            // a dialog's choice that is not a file on this computer
};

// An export whose final path is one of the writer's scripts.
struct ExportOverScript {
  std::string path;
};

// A failure of one of the program's own files (the recovery copy, the last-script note): the
// writer never named the file, so the system's own text is all there is to say.
struct StateFileFailure {
  files::FileError error;
};

using CommandError =
    std::variant<Refusal, files::FileFailure, files::UnnamablePath, ExportOverScript, StateFileFailure>;

template <class T>
using Result = qw::Expected<T, CommandError>;

// The writer's sentence. A failure on one of the writer's files also logs one warning.
std::string error_sentence(const CommandError& error);

}  // namespace qw::commands
