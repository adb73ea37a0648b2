/*
 * Does the work of the file commands, each returning a Result value rather than throwing. Scripts
 * are opened and saved by path only when FileAccess allows the path, or through Dialogs, whose
 * choosers start where DialogFolders says. The *_with variants first take the text from
 * TextUploads. Each successful open or save notes the file's stamp in access.stamps() and
 * remembers the path; save_file later compares against that stamp to tell when the file changed on
 * disk. The last script is reopened at start under a deadline.
 */
#include "commands/file_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "files/disk.h"
#include "files/export_request.h"
#include "files/paths.h"
#include "files/text.h"
#include "lib/runtime.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::commands {
namespace {

// Opening accepts three extensions, while saving offers only fountain, the extension
// choose_save_path adds to a bare name.
const FileFilter kOpenFilter{"Screenplay", {"fountain", "spmd", "txt"}};
const FileFilter kSaveFilter{"Fountain screenplay", {"fountain"}};

Question replace_question(const std::string& path) {
  return Question{MessageKind::Warning, "Replace file?",
                  "\u201C" + files::display_name(path) + "\u201D already exists. Replace it?", "Replace", "Cancel"};
}


// The time the page is told, with the whole stamp kept for the next changed-on-disk check.
std::uint64_t note_stamp(files::FileAccess& access, const std::string& path) {
  // When no stamp can be read, the page is told 0 and nothing is noted.
  const auto stamp = files::file_stamp(path);
  if (!stamp) return 0;
  access.stamps().note(path, *stamp);
  return stamp->modified_ms();
}

}  // namespace

// The path is checked before any read. The stamp and the remembering come only after a successful
// read, so a failed open leaves access as it was.
Result<records::OpenedFile> open_script(files::FileAccess& access, const std::string& path) {
  // The page could never name such a file again: refuse it now rather than fail every save.
  if (!files::is_utf8(path)) return qw::unexpected(files::UnnamablePath{files::FileOperation::Open, path});
  auto text = files::read_script(path);
  if (!text) return qw::unexpected(files::FileFailure{files::FileOperation::Open, path, std::move(text).error()});
  const std::uint64_t modified = note_stamp(access, path);
  access.remember(path);
  return records::OpenedFile{files::path_text(path), files::display_name(path), std::move(*text), modified};
}

Result<records::SavedFile> save_script(files::FileAccess& access, const std::string& path, std::string_view text,
                                       const files::StillWanted& still_wanted) {
  if (!files::is_utf8(path)) return qw::unexpected(files::UnnamablePath{files::FileOperation::Save, path});
  // A failed write returns before note_stamp and remember, so stamps and the recent list stay as
  // they were.
  auto written = files::write_file(path, text, still_wanted);
  if (!written) {
    return qw::unexpected(files::FileFailure{files::FileOperation::Save, path, std::move(written).error()});
  }
  const std::uint64_t modified = note_stamp(access, path);
  access.remember(path);
  return records::SavedFile{files::path_text(path), files::display_name(path), modified};
}

// Loops until the writer either cancels, which gives an empty optional, or settles on a path.
// final_path turns the chosen path into the one that will be written, and any refusal from it ends
// the loop with that error. The replace question is asked about the final target, not the typed
// path.
Result<std::optional<std::string>> ask_where_to_save(Dialogs& dialogs, const FileFilter& filter, std::string name,
                                                     const std::optional<std::string>& title, std::string folder,
                                                     const FinalPath& final_path) {
  for (;;) {
    auto chosen = dialogs.choose_file_to_save(filter, name, title, folder);
    if (!chosen) return qw::unexpected(chosen.error());
    if (!*chosen) return std::optional<std::string>();
    const std::string& path = **chosen;
    auto target = final_path(path);
    if (!target) return qw::unexpected(std::move(target).error());
    // The condition short-circuits: the question is asked only when the target would replace an
    // existing file.
    if (!files::replaces_existing_file(path, *target) || dialogs.ask(replace_question(*target))) {
      return std::optional<std::string>(std::move(*target));
    }
    // Declined: back to the chooser, in the folder the writer was in, with the name they typed.
    name = files::display_name(path);
    folder = files::parent_folder(path);
  }
}

Result<std::optional<std::string>> choose_save_path(Dialogs& dialogs, const std::string& suggested_name,
                                                    const std::optional<std::string>& title,
                                                    const std::string& folder) {
  // A chosen path with no extension, such as /x/draft, is written as /x/draft.fountain; a path
  // that already has an extension is kept as it is.
  return ask_where_to_save(dialogs, kSaveFilter, suggested_name, title, folder,
                           [](const std::string& path) -> Result<std::string> {
                             if (files::has_extension(path)) return path;
                             return path + ".fountain";
                           });
}

Result<std::optional<records::OpenedFile>> open_file_dialog(Dialogs& dialogs, files::FileAccess& access,
                                                            const DialogFolders& folders) {
  // Cancelling is an empty optional rather than an error, and the open itself goes through
  // open_script, with its checks.
  auto chosen = dialogs.choose_file_to_open(kOpenFilter, folders.for_open_script());
  if (!chosen) return qw::unexpected(chosen.error());
  if (!*chosen) return std::optional<records::OpenedFile>();
  auto opened = open_script(access, **chosen);
  if (!opened) return qw::unexpected(std::move(opened).error());
  return std::optional<records::OpenedFile>(std::move(*opened));
}

Result<records::OpenedFile> open_recent_file(files::FileAccess& access, const PathArgs& args) {
  // A path the recent list does not allow is refused before the disk is touched.
  if (!access.is_allowed(args.path)) return qw::unexpected(Refusal::not_recent);
  return open_script(access, args.path);
}

Result<records::SaveResult> save_file(files::FileAccess& access, const SaveFileArgs& args) {
  if (!access.is_allowed(args.path)) return qw::unexpected(Refusal::not_chosen);
  const auto check = [&] {
    return files::check_unchanged(args.path, args.expected_modified_ms, access.stamps().find(args.path));
  };
  // The changed-on-disk check comes before the contents check, so a file changed on disk is
  // reported even when no text came.
  if (!args.overwrite_changed) {
    const files::ModifiedCheck before = check();
    // ChangedOnDisk is a successful SaveResult rather than an error, which leaves the page to ask
    // the writer what to do.
    if (before.differs) return records::SaveResult(records::ChangedOnDisk{before.disk_ms});
  }
  if (!args.contents) return qw::unexpected(UploadError::no_text);
  // Writing a long text takes a while on a busy disk, and another program may change the file
  // meanwhile: asked again just before the new text takes its place.
  std::optional<files::ModifiedCheck> changed_meanwhile;
  files::StillWanted still_wanted;
  if (!args.overwrite_changed) {
    // The lambda captures locals by reference; it is used only inside the save_script call below,
    // while they are still alive. It keeps the late check so that the answer can say the file
    // changed rather than report a write failure. When overwrite_changed is set, still_wanted
    // stays empty.
    still_wanted = [&] {
      const files::ModifiedCheck late = check();
      if (late.differs) changed_meanwhile = late;
      return !late.differs;
    };
  }
  auto saved = save_script(access, args.path, *args.contents, still_wanted);
  // Checked before `saved`: once the late check has found a change, the answer is ChangedOnDisk
  // whatever the write returned.
  if (changed_meanwhile) return records::SaveResult(records::ChangedOnDisk{changed_meanwhile->disk_ms});
  if (!saved) return qw::unexpected(std::move(saved).error());
  return records::SaveResult(std::move(*saved));
}

Result<records::SaveResult> save_file_with(files::FileAccess& access, TextUploads& uploads, SaveFileArgs& args) {
  // On success the text replaces args.contents, so save_file works the same whether the text came
  // inline or as an upload.
  auto text = take_text(uploads, args.contents, args.upload_id);
  if (!text) return qw::unexpected(std::move(text).error());
  args.contents = std::move(*text);
  return save_file(access, args);
}

Result<std::optional<records::SavedFile>> save_file_as(Dialogs& dialogs, files::FileAccess& access,
                                                       const DialogFolders& folders, const SaveAsArgs& args) {
  // The chooser comes first, so the contents check below runs only after a path has been chosen.
  auto chosen = choose_save_path(dialogs, args.suggested_name, std::nullopt, folders.for_open_script());
  if (!chosen) return qw::unexpected(std::move(chosen).error());
  if (!*chosen) return std::optional<records::SavedFile>();
  if (!args.contents) return qw::unexpected(UploadError::no_text);
  auto saved = save_script(access, **chosen, *args.contents);
  if (!saved) return qw::unexpected(std::move(saved).error());
  return std::optional<records::SavedFile>(std::move(*saved));
}

Result<std::optional<records::SavedFile>> save_file_as_with(Dialogs& dialogs, files::FileAccess& access,
                                                            const DialogFolders& folders, TextUploads& uploads,
                                                            SaveAsArgs& args) {
  // Taken before the chooser opens: a cancelled choice still ends the upload.
  auto text = take_text(uploads, args.contents, args.upload_id);
  if (!text) return qw::unexpected(std::move(text).error());
  args.contents = std::move(*text);
  return save_file_as(dialogs, access, folders, args);
}

std::vector<records::RecentFile> recent_files(const files::FileAccess& access) {
  std::vector<records::RecentFile> answer;
  // Only recent paths that still exist are listed, each with its path text and display name.
  for (const std::string& path : access.existing_recent()) {
    answer.push_back(records::RecentFile{files::path_text(path), files::display_name(path)});
  }
  return answer;
}

Result<std::optional<std::uint64_t>> file_modified(const files::FileAccess& access, const PathArgs& args) {
  // A time is given only for an allowed path; any other path is refused as not open.
  if (!access.is_allowed(args.path)) return qw::unexpected(Refusal::not_open);
  return files::file_modified_ms(args.path);
}

Result<records::Recovery> recovery_of(TextUploads& uploads, RecoveryArgs& args) {
  auto text = take_text(uploads, args.contents, args.upload_id);
  if (!text) return qw::unexpected(std::move(text).error());
  // path and name are moved out of args, so args must not be read after this call.
  return records::Recovery{std::move(*text), std::move(args.path), std::move(args.name), args.base_modified_ms,
                           args.saved_at_ms};
}

Result<qw::Ok> set_last_script(const files::FileAccess& access, const files::LastScriptStore& store,
                               DialogFolders& folders, const LastScriptArgs& args) {
  const std::optional<std::string>& script = args.path;
  if (script && !access.is_allowed(*script)) return qw::unexpected(Refusal::not_open);
  // The folder is noted before the file is written, so a failed write still moves where the
  // choosers start.
  folders.note_open_script(script);
  auto written = files::write_last_script(store.path, script);
  if (!written) return qw::unexpected(StateFileFailure{std::move(written).error()});
  return qw::Ok{};
}

// Sorts the last script into missing, unreadable or opened. A path that does not exist or is not a
// regular file counts as missing. This function notes no stamp and remembers nothing; that is left
// to LastScriptReopener.
records::ReopenResult reopen_script(const std::string& path) {
  const std::string name = files::display_name(path);
  struct stat details {};
  if (::stat(path.c_str(), &details) == 0) {
    if (!S_ISREG(details.st_mode)) return records::ReopenMissing{path, name};
  } else if (errno == ENOENT) {
    return records::ReopenMissing{path, name};
  }
  // Any other trouble with the details (access denied, say) is left to the read to report.
  auto text = files::read_script(path);
  if (!text) {
    return records::ReopenUnreadable{path, name,
                                     files::file_error_message(files::FileOperation::Open, name, text.error())};
  }
  return records::OpenedFile{files::path_text(path), name, std::move(*text), files::modified_ms_or_zero(path)};
}

// Only a path that allowed_last_script approves is checked. The check runs under options.wait, and
// a late or failed run is reported as unreachable, with a warning logged.
records::ReopenResult LastScriptReopener::operator()(files::FileAccess& access,
                                                     const files::LastScriptStore& store) const {
  const auto path = files::allowed_last_script(access, store.path);
  if (!path) return records::ReopenNone{};
  const std::string name = files::display_name(*path);

  // The check may hang on a vanished network drive: it gets a thread of its own, and a late
  // answer is dropped.
  auto answer = shell::run_with_deadline([check = options.check, script = *path] { return check(script); },
                                         options.wait);
  if (!answer) {
    log::warn(shell::kLibTarget, "the last script could not be reopened: its check " + answer.error().describe(options.wait));
    return records::ReopenUnreachable{*path, name};
  }

  // Only an opened script is remembered; an answer of missing or unreadable leaves access
  // untouched.
  if (const auto* opened = std::get_if<records::OpenedFile>(&*answer)) {
    // The stamp is taken after the check: kept only when it is still the file the page was given.
    if (const auto stamp = files::file_stamp(*path); stamp && stamp->modified_ms() == opened->modified_ms) {
      access.stamps().note(*path, *stamp);
    }
    access.remember(*path);
  }
  return std::move(*answer);
}

ExportPayload ExportPayload::from_request(const shell::IpcRequest& request) {
  const auto header = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = request.headers.find(name);
    if (found == request.headers.end()) return std::nullopt;
    return found->second;
  };
  // Accepts only a header made wholly of decimal digits that fits in 64 bits: "12" gives 12, while
  // "", "12a", "-1" or a value past the range give nullopt.
  const auto number = [&](std::string_view name) -> std::optional<std::uint64_t> {
    const auto text = header(name);
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
  };
  const shell::RawBody* raw = request.raw();
  // bytes is a view into the request's raw body, so the payload must not outlive the request.
  return ExportPayload{raw != nullptr,
                       raw != nullptr ? std::string_view(raw->bytes) : std::string_view(),
                       header("x-export-kind"),
                       header("x-export-name"),
                       number("x-upload-id"),
                       number("x-export-bytes")};
}

// Requires a raw body and a known kind. Header values go through usable_header_value before
// parsing, and the chooser's filter and extension follow the kind.
Result<std::optional<std::string>> save_export(Dialogs& dialogs, const files::FileAccess& access,
                                               const DialogFolders& folders, const ExportPayload& payload) {
  if (!payload.raw) return qw::unexpected(Refusal::export_not_raw);
  const auto header = [](const std::optional<std::string>& value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    return files::usable_header_value(std::string_view(*value));
  };
  auto request = files::parse_export_request(header(payload.kind_header), header(payload.name_header));
  if (!request) return qw::unexpected(Refusal::export_kind_unknown);

  const FileFilter filter{std::string(files::export_filter_name(request->kind)),
                          {std::string(files::export_extension(request->kind))}};
  auto target = ask_where_to_save(dialogs, filter, request->name, std::nullopt, folders.for_open_script(),
                                  [&](const std::string& chosen) -> Result<std::string> {
                                    std::string final_path = files::with_export_extension(chosen, request->kind);
                                    // A final path that is one of the writer's scripts ends the
                                    // whole export with ExportOverScript; the chooser is not shown
                                    // again.
                                    if (access.is_allowed(final_path)) return qw::unexpected(ExportOverScript{final_path});
                                    return final_path;
                                  });
  if (!target) return qw::unexpected(std::move(target).error());
  if (!*target) return std::optional<std::string>();
  const std::string& final_path = **target;
  auto written = files::write_file(final_path, payload.bytes);
  if (!written) {
    return qw::unexpected(files::FileFailure{files::FileOperation::Export, final_path, std::move(written).error()});
  }
  // The page is told only the display name of the file written.
  return std::optional<std::string>(files::display_name(final_path));
}

Result<std::optional<std::string>> save_export_with(Dialogs& dialogs, const files::FileAccess& access,
                                                    const DialogFolders& folders, TextUploads& uploads,
                                                    const ExportPayload& payload) {
  // Without an upload id the bytes in the body are the export itself.
  if (!payload.upload_id) return save_export(dialogs, access, folders, payload);
  if (!payload.raw) return qw::unexpected(Refusal::export_not_raw);
  // Taken before the chooser opens, so a cancelled choice still ends it; one dropped on the way
  // (a piece refused) is told as an export that did not arrive.
  auto taken = uploads.take(*payload.upload_id);
  if (!taken) return qw::unexpected(UploadError::export_incomplete);
  // A piece lost on the way would still read as a file: only the size the page made is written.
  if (!payload.expected_bytes || *payload.expected_bytes != taken->size()) {
    return qw::unexpected(UploadError::export_incomplete);
  }
  ExportPayload whole = payload;
  // whole.bytes refers to the taken text, which lives until this function returns and so lasts
  // through save_export.
  whole.bytes = *taken;
  whole.upload_id.reset();
  return save_export(dialogs, access, folders, whole);
}

}  // namespace qw::commands
