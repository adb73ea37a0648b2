#pragma once
// The command arguments that are records: `draft` of sync_create_draft, `request` of sync_push
// (and `link` of sync_link_set, a FileLink: see records/stored.h). They are only read, from the
// already parsed arguments object; the dispatcher puts its frame "invalid args `{}` for command
// `{}`: " before the reader's message.

#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "records/json_value.h"

namespace qw::records {

struct NewDraft {
  std::string title;
  std::string fountain_source;  // fountainSource
  bool operator==(const NewDraft&) const = default;
};

struct PushRequest {
  std::string id;
  std::string fountain_source;            // fountainSource
  std::string base_updated_at;            // baseUpdatedAt
  std::optional<bool> snapshot_replaced{};  // snapshotReplaced: may be absent, null, or left off the array
  bool operator==(const PushRequest&) const = default;
};

Expected<NewDraft, std::string> new_draft_from_json(const JsonValue& value);
Expected<PushRequest, std::string> push_request_from_json(const JsonValue& value);
// The same, as the reader's overloads for command arguments (records/json_reader.h).
bool read_json(const JsonValue& value, NewDraft& out, std::string& error);
bool read_json(const JsonValue& value, PushRequest& out, std::string& error);

}  // namespace qw::records
