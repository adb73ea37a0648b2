/*
 * Builds the command table of 34 rows. Each row names a command, whether it runs as RunOn::main or
 * RunOn::task, its argument specs and the shared states it needs. Only quit and show_log carry
 * real handlers here. The other 32 start with a handler that answers with the not-available
 * sentence, which a module replaces through the dispatcher. Record arguments are read by
 * record_reader, which wraps a typed JSON parser so its result can sit in std::any.
 */
#include "lib/command_table.h"

#include "lib/shared_states.h"
#include "lib/shell_commands.h"
#include "records/arguments.h"
#include "records/stored.h"

namespace qw::shell {

Outcome not_available(std::string_view command) {
  // Example: "save_file" gives "The command save_file is not available yet."
  return Outcome::sentence("The command " + std::string(command) + " is not available yet.");
}

namespace {

CommandHandler pending(std::string_view command) {
  // The lambda captures the name as a string_view, so the text it refers to must outlive the row.
  return [command](CommandCall&) -> std::optional<Outcome> { return not_available(command); };
}

// The parser is a template argument, so each record kind gets its own function with one shared
// signature; a parse failure passes its message through unchanged.
template <class T, qw::Expected<T, std::string> (*read)(const records::JsonValue&)>
qw::Expected<std::any, std::string> record_reader(const records::JsonValue& value) {
  auto record = read(value);
  if (!record) return qw::unexpected(std::move(record).error());
  return std::any(std::move(*record));
}

// recovery_store and last_script_store share the name "store" but name different states; no row
// lists both.
constexpr StateSpec access{"access", kFileAccessState};
constexpr StateSpec recovery_store{"store", kRecoveryStoreState};
constexpr StateSpec last_script_store{"store", kLastScriptStoreState};
constexpr StateSpec account{"account", kAccountState};
constexpr StateSpec links{"links", kLinkStoreState};
constexpr StateSpec sessions{"sessions", kSessionRegistryState};
constexpr StateSpec fallback{"fallback", kCopiesFolderState};

// Shorthand for a row that has no module handler yet: its handler starts as pending(name).
CommandRow row(std::string_view name, RunOn run, std::vector<ArgSpec> args, std::vector<StateSpec> states) {
  return CommandRow{name, run, std::move(args), std::move(states), pending(name)};
}

}  // namespace

std::vector<CommandRow> command_rows() {
  using K = ArgKind;
  const RunOn M = RunOn::main;
  const RunOn T = RunOn::task;
  // Rows that take a record carry its reader as a third element of the argument spec; the other
  // argument specs give only a name and a kind.
  std::vector<CommandRow> rows = {
      CommandRow{"quit", M, {}, {}, quit_command},
      CommandRow{"show_log", M, {}, {}, show_log_command},
      row("open_file_dialog", T, {}, {access}),
      row("open_recent_file", T, {{"path", K::string}}, {access}),
      row("save_file", T,
          {{"path", K::string}, {"contents", K::string}, {"expectedModifiedMs", K::optional_u64},
           {"overwriteChanged", K::boolean}},
          {access}),
      row("save_file_as", T, {{"contents", K::string}, {"suggestedName", K::string}}, {access}),
      row("recent_files", M, {}, {access}),
      row("file_modified", M, {{"path", K::string}}, {access}),
      row("write_recovery", M,
          {{"contents", K::string}, {"path", K::string_or_null}, {"name", K::string_or_null},
           {"baseModifiedMs", K::optional_u64}, {"savedAtMs", K::u64}},
          {recovery_store}),
      row("read_recovery", M, {}, {recovery_store}),
      row("clear_recovery", M, {}, {recovery_store}),
      row("reopen_last_script", T, {}, {access, last_script_store}),
      row("set_last_script", M, {{"path", K::string_or_null}}, {access, last_script_store}),
      row("save_export", T, {}, {access}),
      row("account_status", T, {}, {account}),
      row("account_connect_start", T, {}, {account, sessions}),
      row("account_connect_poll", T, {}, {account}),
      row("account_connect_cancel", T, {}, {account}),
      row("account_open_link", T, {}, {account}),
      row("account_sign_out", T, {}, {account, sessions}),
      row("sync_list_drafts", T, {}, {account}),
      row("sync_get_draft", T, {{"id", K::string}}, {account}),
      row("sync_create_draft", T, {{"draft", K::record, record_reader<records::NewDraft, records::new_draft_from_json>}}, {account}),
      row("sync_push", T, {{"request", K::record, record_reader<records::PushRequest, records::push_request_from_json>}}, {account}),
      row("sync_link_get", T, {{"path", K::string}}, {links}),
      row("sync_link_set", T, {{"path", K::string}, {"link", K::record, record_reader<records::FileLink, records::file_link_from_json>}}, {access, links}),
      row("sync_link_remove", T, {{"path", K::string}}, {links}),
      row("sync_linked_paths", T, {{"paths", K::string_list}}, {links}),
      row("sync_paired_files", T, {{"draftIds", K::string_list}}, {access, links}),
      row("sync_save_draft_as", T, {{"suggestedName", K::string}, {"contents", K::string}}, {access, links}),
      row("sync_save_copy", T, {{"path", K::string}, {"suggestedName", K::string}, {"contents", K::string}},
          {access, fallback}),
      row("sync_save_copy_as", T, {{"path", K::string}, {"suggestedName", K::string}, {"contents", K::string}},
          {access}),
      row("sync_session_check_in", T, {{"id", K::string}, {"wantsEdit", K::boolean}, {"takeOver", K::boolean}},
          {account, sessions}),
      row("sync_session_leave", T, {{"id", K::string}}, {account, sessions}),
  };
  return rows;
}

}  // namespace qw::shell
