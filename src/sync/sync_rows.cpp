#include "sync/sync_rows.h"

#include "lib/command.h"
#include "lib/sessions.h"
#include "records/arguments.h"
#include "records/stored.h"
#include "sync/account_service.h"
#include "sync/drafts.h"
#include "sync/editing_sessions.h"
#include "sync/link_commands.h"
#include "sync/paired_files.h"

namespace qw::sync {
namespace {

using account::Account;
using files::FileAccess;
using shell::CommandCall;
using shell::field;
using shell::NoArgs;
using shell::Outcome;

constexpr shell::RunOn task = shell::RunOn::task;

// Service work goes to the account's own pool, so a stalled service never holds up a file command.
template <class Work>
std::optional<Outcome> on_service_pool(CommandCall& call, Account& account, Work work) {
  account.spawn([responder = call.responder, &account, work = std::move(work)] {
    AccountService service(account);
    const Outcome outcome = work(service);
    if (outcome.ok) {
      responder->resolve(outcome.json);
    } else {
      responder->reject(outcome.json);
    }
  });
  return std::nullopt;
}

struct DraftIdArgs {
  std::string id;
  static auto fields() { return std::tuple{field("id", &DraftIdArgs::id)}; }
};
struct CreateDraftArgs {
  records::NewDraft draft;
  static auto fields() { return std::tuple{field("draft", &CreateDraftArgs::draft, records::new_draft_from_json)}; }
};
struct PushArgs {
  records::PushRequest request;
  static auto fields() { return std::tuple{field("request", &PushArgs::request, records::push_request_from_json)}; }
};
struct LinkPathArgs {
  std::string path;
  static auto fields() { return std::tuple{field("path", &LinkPathArgs::path)}; }
};
struct LinkSetArgs {
  std::string path;
  records::FileLink link;
  static auto fields() {
    return std::tuple{field("path", &LinkSetArgs::path), field("link", &LinkSetArgs::link, records::file_link_from_json)};
  }
};
struct LinkedPathsArgs {
  std::vector<std::string> paths;
  static auto fields() { return std::tuple{field("paths", &LinkedPathsArgs::paths)}; }
};
struct PairedFilesArgs {
  std::vector<std::string> draft_ids;
  static auto fields() { return std::tuple{field("draftIds", &PairedFilesArgs::draft_ids)}; }
};
struct CheckInArgs {
  std::string id;
  bool wants_edit = false;
  bool take_over = false;
  static auto fields() {
    return std::tuple{field("id", &CheckInArgs::id), field("wantsEdit", &CheckInArgs::wants_edit),
                      field("takeOver", &CheckInArgs::take_over)};
  }
};

std::optional<Outcome> list_drafts_handler(CommandCall& call, NoArgs&, Account& account) {
  return on_service_pool(call, account, [](ServiceAccount& service) { return sync_reply(list_drafts(service)); });
}

std::optional<Outcome> get_draft_handler(CommandCall& call, DraftIdArgs& args, Account& account) {
  return on_service_pool(call, account,
                         [id = std::move(args.id)](ServiceAccount& service) { return sync_reply(get_draft(service, id)); });
}

std::optional<Outcome> create_draft_handler(CommandCall& call, CreateDraftArgs& args, Account& account) {
  return on_service_pool(call, account, [draft = std::move(args.draft)](ServiceAccount& service) {
    return sync_reply(create_draft(service, draft));
  });
}

std::optional<Outcome> push_handler(CommandCall& call, PushArgs& args, Account& account) {
  return on_service_pool(call, account, [request = std::move(args.request)](ServiceAccount& service) {
    return sync_reply(push_draft(service, request));
  });
}

std::optional<Outcome> check_in_handler(CommandCall& call, CheckInArgs& args, Account& account,
                                        SessionRegistry& sessions) {
  return on_service_pool(call, account, [args, &sessions](ServiceAccount& service) {
    return sync_reply(session_check_in(service, sessions, args.id, args.wants_edit, args.take_over));
  });
}

std::optional<Outcome> leave_handler(CommandCall& call, DraftIdArgs& args, Account& account, SessionRegistry& sessions) {
  return on_service_pool(call, account, [id = std::move(args.id), &sessions](ServiceAccount& service) {
    return sync_reply(session_leave(service, sessions, id));
  });
}

Outcome link_get_handler(CommandCall&, const LinkPathArgs& args, LinkStore& links) {
  return sync_reply(link_get(links, args.path));
}

Outcome link_set_handler(CommandCall&, const LinkSetArgs& args, FileAccess& access, LinkStore& links) {
  return sync_reply(link_set(access, links, args.path, args.link));
}

Outcome link_remove_handler(CommandCall&, const LinkPathArgs& args, LinkStore& links) {
  return sync_reply(link_remove(links, args.path));
}

Outcome linked_paths_handler(CommandCall&, const LinkedPathsArgs& args, LinkStore& links) {
  return sync_reply(linked_paths(links, args.paths));
}

Outcome paired_files_handler(CommandCall&, const PairedFilesArgs& args, FileAccess& access, LinkStore& links) {
  return sync_reply(paired_files(access, links, args.draft_ids));
}

}  // namespace

std::vector<shell::CommandRow> sync_command_rows() {
  using shell::command;
  return {
      command<NoArgs, Account>("sync_list_drafts", task, list_drafts_handler),
      command<DraftIdArgs, Account>("sync_get_draft", task, get_draft_handler),
      command<CreateDraftArgs, Account>("sync_create_draft", task, create_draft_handler),
      command<PushArgs, Account>("sync_push", task, push_handler),
      command<LinkPathArgs, LinkStore>("sync_link_get", task, link_get_handler),
      command<LinkSetArgs, FileAccess, LinkStore>("sync_link_set", task, link_set_handler),
      command<LinkPathArgs, LinkStore>("sync_link_remove", task, link_remove_handler),
      command<LinkedPathsArgs, LinkStore>("sync_linked_paths", task, linked_paths_handler),
      command<PairedFilesArgs, FileAccess, LinkStore>("sync_paired_files", task, paired_files_handler),
      command<CheckInArgs, Account, SessionRegistry>("sync_session_check_in", task, check_in_handler),
      command<DraftIdArgs, Account, SessionRegistry>("sync_session_leave", task, leave_handler),
  };
}

void register_sync_states(shell::StateRegistry& states, const std::filesystem::path& app_data_folder,
                          const std::shared_ptr<account::Account>& account) {
  states.manage(std::make_shared<LinkStore>((app_data_folder / "sync-links.json").string()));
  states.manage(std::make_shared<SessionRegistry>());
  // Leaving at exit may outlast the wait for it; the account is then left to go its own way.
  account->leave_session = [weak = std::weak_ptr<account::Account>(account)](const std::string& id,
                                                                              const std::string& version) {
    if (auto held = weak.lock()) {
      AccountService service(*held);
      leave_session(service, id, version);
    }
  };
}

}  // namespace qw::sync
