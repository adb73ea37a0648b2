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

// A long text sent in pieces that cannot be used.
enum class UploadError {
  unknown,      // no such upload: never begun, already taken, replaced or abandoned
  too_large,    // the pieces together would pass the largest script (the upload is dropped)
  not_raw,      // a piece sent as JSON, not as bytes
  no_text,      // a command given neither its text nor an upload
  bad_purpose,  // an upload begun for no known purpose
  export_too_large,   // an export's pieces together would pass what one request could carry
  export_incomplete,  // an export's upload holds other than the bytes it was said to hold
  copy_too_large,     // a copy's pieces together would pass the largest script (the upload is dropped)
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
    std::variant<Refusal, UploadError, files::FileFailure, files::UnnamablePath, ExportOverScript, StateFileFailure>;

template <class T>
using Result = qw::Expected<T, CommandError>;

// The writer's sentence. A failure on one of the writer's files also logs one warning.
std::string error_sentence(const CommandError& error);

}  // namespace qw::commands
