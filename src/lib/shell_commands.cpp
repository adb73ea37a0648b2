/*
 * Implements the quit and show_log commands and lists both as rows that run on the main thread.
 * Past the empty-folder check, show_log answers later through its responder and returns nullopt.
 * Every such path either calls `answer` once or hands it to reveal_file or open_uri.
 */
#include "lib/shell_commands.h"

#include <system_error>

#include "lib/opener.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

std::optional<Outcome> quit_command(CommandCall& call, const NoArgs&) {
  // exit(0) is asked for first; the null outcome is still returned to the caller.
  call.app.exit(0);
  return Outcome::null();
}

namespace {

WriterMessage log_not_shown(const std::filesystem::path& folder) {
  return WriterMessage{"The log could not be opened in a file manager. Its files are in this folder:", folder.string()};
}

}  // namespace

std::optional<Outcome> show_log_command(CommandCall& call, const NoArgs&) {
  namespace fs = std::filesystem;
  fs::path folder = call.app.log_folder();
  // An empty folder is answered at once with this sentence, and the writer is not told anything.
  if (folder.empty()) return Outcome::sentence("unknown path");
  // Whatever keeps the log from showing, the writer is told where to find it; the system's own
  // words go to the log and to the page, which does not show them.
  AppHandle& app = call.app;
  // app is captured by reference and folder by value. On success the responder resolves with null.
  // On failure the text is logged, the writer gets the folder's path, and the responder is
  // rejected with the system's words.
  auto answer = [&app, folder, responder = call.responder](qw::Expected<qw::Ok, std::string> outcome) {
    if (outcome) {
      responder->resolve("null");
      return;
    }
    log::warn(kLibTarget, "could not show the log folder " + folder.string() + ": " + outcome.error());
    app.tell_writer(log_not_shown(folder));
    responder->reject_text(outcome.error());
  };
  const fs::path file = folder / log::kFileName;
  std::error_code ec;
  // A failure while checking reads as "no file", so that case falls through to making and opening
  // the folder.
  if (fs::is_regular_file(file, ec)) {
    fs::path absolute = fs::absolute(file, ec);
    if (ec) {
      answer(qw::unexpected(ec.message()));
      return std::nullopt;
    }
    reveal_file(absolute, answer);
    return std::nullopt;
  }
  // With no log file yet, the folder is made and opened instead, so the writer still sees where
  // the log goes.
  fs::create_directories(folder, ec);
  if (ec) {
    answer(qw::unexpected(ec.message()));
    return std::nullopt;
  }
  open_uri(file_uri(folder), answer);
  return std::nullopt;
}

std::vector<CommandRow> shell_command_rows() {
  return {
      command<NoArgs>("quit", RunOn::main, quit_command),
      command<NoArgs>("show_log", RunOn::main, show_log_command),
  };
}

}  // namespace qw::shell
