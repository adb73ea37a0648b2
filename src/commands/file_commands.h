#pragma once
// The native file commands, as plain functions over the file layer and the dialogs. Failures are
// CommandError values (the sentence is made where the command answers); a cancelled dialog is an
// empty answer, never an error.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.h"
#include "commands/dialog_folders.h"
#include "commands/dialogs.h"
#include "commands/text_uploads.h"
#include "common/expected.h"
#include "files/disk.h"
#include "files/file_access.h"
#include "files/last_script.h"
#include "files/recovery_store.h"
#include "lib/command.h"
#include "records/results.h"

namespace qw::commands {

// Shared with the draft saves of sync.
Result<records::OpenedFile> open_script(files::FileAccess& access, const std::string& path);
// `still_wanted` as for files::write_file.
Result<records::SavedFile> save_script(files::FileAccess& access, const std::string& path, std::string_view text,
                                       const files::StillWanted& still_wanted = {});
// Where a chosen path finally goes, or why it may not.
using FinalPath = std::function<Result<std::string>(const std::string& chosen)>;
// The save chooser, starting in `folder`, until the writer settles: the final path, or nothing when
// cancelled. When the final path differs from the chosen one and a file is there, the writer is
// asked first; declining brings the chooser back where they were.
Result<std::optional<std::string>> ask_where_to_save(Dialogs& dialogs, const FileFilter& filter, std::string name,
                                                     const std::optional<std::string>& title, std::string folder,
                                                     const FinalPath& final_path);
// Asks where to save a script: nothing when cancelled. A name without an extension gets
// ".fountain", asking first when that file exists.
Result<std::optional<std::string>> choose_save_path(Dialogs& dialogs, const std::string& suggested_name,
                                                    const std::optional<std::string>& title,
                                                    const std::string& folder);

// The commands' handlers, each under its argument record (file_rows.cpp lists their rows). A
// handler takes the shared objects its row names, then its record.

Result<std::optional<records::OpenedFile>> open_file_dialog(Dialogs& dialogs, files::FileAccess& access,
                                                            const DialogFolders& folders);

struct PathArgs {
  std::string path;
  static auto fields() { return std::tuple{shell::field("path", &PathArgs::path)}; }
};
Result<records::OpenedFile> open_recent_file(files::FileAccess& access, const PathArgs& args);

// A long text comes as an upload (text_uploads.h) named by `uploadId` instead of `contents`.
struct SaveFileArgs {
  std::string path;
  std::optional<std::string> contents;
  std::optional<std::uint64_t> expected_modified_ms;
  bool overwrite_changed = false;
  std::optional<std::uint64_t> upload_id;

  static auto fields() {
    return std::tuple{shell::field("path", &SaveFileArgs::path), shell::field("contents", &SaveFileArgs::contents),
                      shell::field("expectedModifiedMs", &SaveFileArgs::expected_modified_ms),
                      shell::field("overwriteChanged", &SaveFileArgs::overwrite_changed),
                      shell::field("uploadId", &SaveFileArgs::upload_id)};
  }
};
Result<records::SaveResult> save_file(files::FileAccess& access, const SaveFileArgs& args);
// The command: the text taken from its upload first, so an upload ends with the save that names it.
Result<records::SaveResult> save_file_with(files::FileAccess& access, TextUploads& uploads, SaveFileArgs& args);

struct SaveAsArgs {
  std::optional<std::string> contents;
  std::string suggested_name;
  std::optional<std::uint64_t> upload_id;
  static auto fields() {
    return std::tuple{shell::field("contents", &SaveAsArgs::contents),
                      shell::field("suggestedName", &SaveAsArgs::suggested_name),
                      shell::field("uploadId", &SaveAsArgs::upload_id)};
  }
};
Result<std::optional<records::SavedFile>> save_file_as(Dialogs& dialogs, files::FileAccess& access,
                                                       const DialogFolders& folders, const SaveAsArgs& args);
Result<std::optional<records::SavedFile>> save_file_as_with(Dialogs& dialogs, files::FileAccess& access,
                                                            const DialogFolders& folders, TextUploads& uploads,
                                                            SaveAsArgs& args);

std::vector<records::RecentFile> recent_files(const files::FileAccess& access);

Result<std::optional<std::uint64_t>> file_modified(const files::FileAccess& access, const PathArgs& args);

struct RecoveryArgs {
  std::optional<std::string> contents;
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::uint64_t> base_modified_ms;
  std::uint64_t saved_at_ms = 0;
  std::optional<std::uint64_t> upload_id;
  static auto fields() {
    return std::tuple{shell::field("contents", &RecoveryArgs::contents), shell::field("path", &RecoveryArgs::path),
                      shell::field("name", &RecoveryArgs::name),
                      shell::field("baseModifiedMs", &RecoveryArgs::base_modified_ms),
                      shell::field("savedAtMs", &RecoveryArgs::saved_at_ms),
                      shell::field("uploadId", &RecoveryArgs::upload_id)};
  }
};
// The copy the command carries, its text taken from its upload (which ends the upload). Writing,
// reading and clearing it are files::write_recovery, read_recovery and clear_recovery, run in turn
// on the RecoveryQueue (file_rows.cpp).
Result<records::Recovery> recovery_of(TextUploads& uploads, RecoveryArgs& args);

// Checks and reads the script on the thread that runs it: missing, unreadable or opened.
records::ReopenResult reopen_script(const std::string& path);

struct ReopenOptions {
  std::function<records::ReopenResult(const std::string&)> check = reopen_script;
  std::chrono::steady_clock::duration wait = std::chrono::seconds(4);
};
// Reopens the last script when it is one the program may open; a check that does not answer
// within the wait (a vanished network drive) answers unreachable and is left to finish alone.
struct LastScriptReopener {
  ReopenOptions options;
  records::ReopenResult operator()(files::FileAccess& access, const files::LastScriptStore& store) const;
};
inline const LastScriptReopener reopen_last_script{};

struct LastScriptArgs {
  std::optional<std::string> path;
  static auto fields() { return std::tuple{shell::field("path", &LastScriptArgs::path)}; }
};
// Notes the open script (or none, for a new script) for the next start and for where the file
// choosers start; only an open one.
Result<qw::Ok> set_last_script(const files::FileAccess& access, const files::LastScriptStore& store,
                               DialogFolders& folders, const LastScriptArgs& args);

// The export request as it arrived: raw bytes (or a JSON body, which is refused) and its headers.
// A large export's bytes come as an upload (text_uploads.h) named by "x-upload-id", the body then
// empty, with "x-export-bytes" saying how many bytes the upload must hold.
struct ExportPayload {
  bool raw = true;
  std::string_view bytes;  // within the request, which outlives the command
  std::optional<std::string> kind_header;
  std::optional<std::string> name_header;
  std::optional<std::uint64_t> upload_id = std::nullopt;
  std::optional<std::uint64_t> expected_bytes = std::nullopt;

  static ExportPayload from_request(const shell::IpcRequest& request);
};
// Asks where to save the export and writes it; the saved file's display name, or nothing when
// the writer cancels. Never writes over one of the writer's scripts.
Result<std::optional<std::string>> save_export(Dialogs& dialogs, const files::FileAccess& access,
                                               const DialogFolders& folders, const ExportPayload& payload);
// As above, the bytes taken from the upload the payload names (which ends it, before any chooser
// opens): an upload that is not whole or not the size it was said to be writes nothing.
Result<std::optional<std::string>> save_export_with(Dialogs& dialogs, const files::FileAccess& access,
                                                    const DialogFolders& folders, TextUploads& uploads,
                                                    const ExportPayload& payload);

}  // namespace qw::commands
