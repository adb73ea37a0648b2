#include "lib/shell_commands.h"

#include <system_error>

#include "lib/opener.h"
#include "log/log.h"

namespace qw::shell {

std::optional<Outcome> quit_command(CommandCall& call, const NoArgs&) {
  call.app.exit(0);
  return Outcome::null();
}

std::optional<Outcome> show_log_command(CommandCall& call, const NoArgs&) {
  namespace fs = std::filesystem;
  fs::path folder = call.app.log_folder();
  if (folder.empty()) return Outcome::sentence("unknown path");
  fs::path file = folder / log::kFileName;
  auto answer = [responder = call.responder](qw::Expected<qw::Ok, std::string> outcome) {
    if (outcome) {
      responder->resolve("null");
    } else {
      responder->reject_text(outcome.error());
    }
  };
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    fs::path absolute = fs::absolute(file, ec);
    if (ec) return Outcome::sentence(ec.message());
    reveal_file(absolute, answer);
    return std::nullopt;
  }
  fs::create_directories(folder, ec);
  if (ec) return Outcome::sentence(ec.message());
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
