#pragma once
// Files sync writes besides the script itself: a draft saved as a new script, and copies of the
// side not kept when a conflict is settled, numbered so that no file is ever overwritten.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dialog_folders.h"
#include "commands/dialogs.h"
#include "files/file_access.h"
#include "files/file_error.h"
#include "lib/arguments.h"
#include "records/results.h"
#include "sync/link_store.h"

namespace qw::copies {

using sync::SyncError;
template <class T>
using SyncResult = sync::SyncResult<T>;

// The sync-copies folder in the app data folder, made when a copy first needs it.
struct CopiesFolder {
  static constexpr std::string_view kStateField = "fallback";
  std::string path;
};

inline constexpr std::uint64_t kMaxCopyBytes = 16'777'216;
inline constexpr int kMaxCopyNumber = 999;

// The file name a draft is saved under: the last part of the suggestion, or "Untitled.fountain".
std::string suggested_draft_name(std::string_view suggested_name);
// Lower-case hexadecimal SHA-256.
std::string sha256_hex(std::string_view bytes);

// Writes a draft's text to `path` unless that would lose work: a linked file whose text is not
// the text last synced is refused. The file's old links are removed before it is written.
SyncResult<records::SavedFile> save_draft_file(files::FileAccess& access, sync::LinkStore& links,
                                               const std::string& path, std::string_view contents);
// The commands' handlers, each under its argument record (copies_rows.cpp lists their rows).

struct SaveDraftAsArgs {
  std::string suggested_name;
  std::string contents;
  static auto fields() {
    return std::tuple{shell::field("suggestedName", &SaveDraftAsArgs::suggested_name),
                      shell::field("contents", &SaveDraftAsArgs::contents)};
  }
};
// Asks where to save a pulled draft and saves it; nothing when the writer cancels.
SyncResult<std::optional<records::SavedFile>> save_draft_as(commands::Dialogs& dialogs, files::FileAccess& access,
                                                            sync::LinkStore& links,
                                                            const commands::DialogFolders& folders,
                                                            const SaveDraftAsArgs& args);

// The stem of a copy's name ("Pilot" of "Pilot.fountain"), or the sentence saying what is wrong.
qw::Expected<std::string, std::string> copy_file_name(std::string_view name);

struct CopyFailure {
  files::FileError error;
  bool would_be_script = false;  // the next free name is the script's own path
};
// Creates "{stem}.fountain", else "{stem} 2.fountain" ... "{stem} 999.fountain" in the folder,
// whole or not at all, never replacing a file; refuses a name that is `script` itself.
qw::Expected<std::string, CopyFailure> write_new_copy(const std::string& folder, const std::string& stem,
                                                      std::string_view contents, const std::string& script);

// The copy of one side of a conflict: `path` is the open script's.
struct SaveCopyArgs {
  std::string path;
  std::string suggested_name;
  std::string contents;
  static auto fields() {
    return std::tuple{shell::field("path", &SaveCopyArgs::path),
                      shell::field("suggestedName", &SaveCopyArgs::suggested_name),
                      shell::field("contents", &SaveCopyArgs::contents)};
  }
};
// A copy beside the open script, or in the copies folder when it cannot go there.
SyncResult<records::SavedCopy> save_copy(const files::FileAccess& access, const CopiesFolder& fallback,
                                         const SaveCopyArgs& args);
// A copy where the writer chooses; nothing when the writer cancels.
SyncResult<std::optional<records::SavedCopy>> save_copy_as(commands::Dialogs& dialogs,
                                                           const files::FileAccess& access,
                                                           const commands::DialogFolders& folders,
                                                           const SaveCopyArgs& args);

}  // namespace qw::copies
