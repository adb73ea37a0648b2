#pragma once
// The draft commands: list, fetch, create and push, all through authorized_request.

#include <string>
#include <string_view>
#include <vector>

#include "lib/arguments.h"
#include "records/arguments.h"
#include "records/results.h"
#include "sync/service_request.h"

namespace qw::sync {

inline constexpr std::size_t kMaxScriptUnits = 900'000;  // UTF-16 code units the service takes
inline constexpr std::size_t kMaxTitleUnits = 200;

bool script_too_large(std::string_view text);
std::string new_draft_title(std::string_view title);

// The commands' handlers, each under its argument record (sync_rows.cpp lists their rows).

SyncResult<std::vector<records::DraftSummary>> list_drafts(ServiceAccount& account);

struct DraftIdArgs {
  std::string id;
  static auto fields() { return std::tuple{shell::field("id", &DraftIdArgs::id)}; }
};
SyncResult<records::Draft> get_draft(ServiceAccount& account, const DraftIdArgs& args);

struct CreateDraftArgs {
  records::NewDraft draft;
  static auto fields() { return std::tuple{shell::field("draft", &CreateDraftArgs::draft)}; }
};
SyncResult<records::Draft> create_draft(ServiceAccount& account, const CreateDraftArgs& args);

struct PushArgs {
  records::PushRequest request;
  static auto fields() { return std::tuple{shell::field("request", &PushArgs::request)}; }
};
SyncResult<records::PushResult> push_draft(ServiceAccount& account, const PushArgs& args);

}  // namespace qw::sync
