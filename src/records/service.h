#pragma once
// The service's draft and session records. They are read from the service's already parsed
// answers under its snake_case keys (a camelCase key there is unknown and skipped) and written
// to the page compact under camelCase keys. Time stamps are the service's texts, never parsed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "records/json_value.h"
#include "records/json_writer.h"

namespace qw::records {

//                                 service key        page key
struct Draft {
  std::string id;                  // id               id
  std::string title;               // title            title
  std::optional<std::string> logline{};  // logline (null or absent: empty)
  std::string status;              // status           status
  std::string created_at;          // created_at       createdAt
  std::string updated_at;          // updated_at       updatedAt
  std::string fountain_source;     // fountain_source  fountainSource
  bool operator==(const Draft&) const = default;
};

// A draft without its text: the first six fields of Draft (a fountain_source key is skipped).
struct DraftSummary {
  std::string id;
  std::string title;
  std::optional<std::string> logline{};
  std::string status;
  std::string created_at;
  std::string updated_at;
  bool operator==(const DraftSummary&) const = default;
};

struct SessionLock {
  bool mine = false;       // mine: a JSON boolean
  std::string label;       // label
  std::string kind;        // kind
  std::string expires_at;  // expires_at       expiresAt
  bool operator==(const SessionLock&) const = default;
};

struct SessionOther {
  std::string kind;          // kind
  std::string label;         // label
  std::string last_seen_at;  // last_seen_at     lastSeenAt
  bool operator==(const SessionOther&) const = default;
};

// The whole answer of a session check-in.
struct SessionState {
  std::optional<SessionLock> lock{};   // lock (null or absent: nobody holds it)
  std::vector<SessionOther> others;  // others, in the service's order
  std::string updated_at;            // updated_at       updatedAt
  bool operator==(const SessionState&) const = default;
};

void write_json(JsonWriter& w, const Draft& draft);
void write_json(JsonWriter& w, const DraftSummary& summary);
void write_json(JsonWriter& w, const SessionLock& lock);
void write_json(JsonWriter& w, const SessionOther& other);
void write_json(JsonWriter& w, const SessionState& state);

// The page forms, compact unless told otherwise. The answer of sync_list_drafts is
// to_json(std::vector<DraftSummary>), an array in the order read.
std::string draft_to_json(const Draft& draft, Layout layout = Layout::compact);
std::string draft_summary_to_json(const DraftSummary& summary, Layout layout = Layout::compact);
std::string session_lock_to_json(const SessionLock& lock, Layout layout = Layout::compact);
std::string session_other_to_json(const SessionOther& other, Layout layout = Layout::compact);
std::string session_state_to_json(const SessionState& state, Layout layout = Layout::compact);

// The service forms, from the member taken out of the parsed answer (`draft`, `drafts`, or the
// whole body of a session check-in), parsed with parse_json.
Expected<Draft, std::string> draft_from_json(const JsonValue& value);
Expected<DraftSummary, std::string> draft_summary_from_json(const JsonValue& value);
// A JSON array of drafts; one that fails to read fails the whole list.
Expected<std::vector<DraftSummary>, std::string> draft_summaries_from_json(const JsonValue& value);
Expected<SessionLock, std::string> session_lock_from_json(const JsonValue& value);
Expected<SessionOther, std::string> session_other_from_json(const JsonValue& value);
Expected<SessionState, std::string> session_state_from_json(const JsonValue& value);

}  // namespace qw::records
