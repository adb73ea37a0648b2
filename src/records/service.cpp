/*
 * Describes the service's draft and session records for the shared reader and writer from
 * record_shape.h. Each Shape entry names a member twice through service_field: first by the
 * snake_case key it is read under, then by the camelCase key it is written under. The write_json
 * overloads and *_to_json wrappers go through write_record and to_json. Each *_from_json reader
 * calls from_value on an already parsed JsonValue.
 */
#include "records/service.h"

#include <tuple>

#include "records/record_shape.h"

namespace qw::records {

// The six fields a draft and its summary share, in table order.
template <class R>
constexpr auto draft_summary_fields() {
  // Built per record type so that Draft and DraftSummary share one list of the six common keys;
  // editing it changes both records' read and written forms at once.
  return std::tuple{
      service_field("id", "id", &R::id),
      service_field("title", "title", &R::title),
      service_field("logline", "logline", &R::logline),
      service_field("status", "status", &R::status),
      service_field("created_at", "createdAt", &R::created_at),
      service_field("updated_at", "updatedAt", &R::updated_at),
  };
}

template <>
struct Shape<Draft> {
  static constexpr std::string_view name = "Draft";
  // tuple_cat appends fountain_source after the six shared fields, so a Draft's page form ends
  // with fountainSource.
  static constexpr auto fields = std::tuple_cat(
      draft_summary_fields<Draft>(),
      std::tuple{service_field("fountain_source", "fountainSource", &Draft::fountain_source)});
};

template <>
struct Shape<DraftSummary> {
  static constexpr std::string_view name = "DraftSummary";
  // With no seventh entry, a summary read from a full draft answer drops the draft's text.
  static constexpr auto fields = draft_summary_fields<DraftSummary>();
};

template <>
struct Shape<SessionLock> {
  static constexpr std::string_view name = "SessionLock";
  static constexpr std::tuple fields{
      service_field("mine", "mine", &SessionLock::mine),
      service_field("label", "label", &SessionLock::label),
      service_field("kind", "kind", &SessionLock::kind),
      service_field("expires_at", "expiresAt", &SessionLock::expires_at),
  };
};

template <>
struct Shape<SessionOther> {
  static constexpr std::string_view name = "SessionOther";
  static constexpr std::tuple fields{
      service_field("kind", "kind", &SessionOther::kind),
      service_field("label", "label", &SessionOther::label),
      service_field("last_seen_at", "lastSeenAt", &SessionOther::last_seen_at),
  };
};

template <>
struct Shape<SessionState> {
  static constexpr std::string_view name = "SessionState";
  static constexpr std::tuple fields{
      service_field("lock", "lock", &SessionState::lock),
      service_field("others", "others", &SessionState::others),
      service_field("updated_at", "updatedAt", &SessionState::updated_at),
  };
};

void write_json(JsonWriter& w, const Draft& draft) { write_record(w, draft); }
void write_json(JsonWriter& w, const DraftSummary& summary) { write_record(w, summary); }
void write_json(JsonWriter& w, const SessionLock& lock) { write_record(w, lock); }
void write_json(JsonWriter& w, const SessionOther& other) { write_record(w, other); }
void write_json(JsonWriter& w, const SessionState& state) { write_record(w, state); }

std::string draft_to_json(const Draft& draft, Layout layout) { return to_json(draft, layout); }
std::string draft_summary_to_json(const DraftSummary& summary, Layout layout) { return to_json(summary, layout); }
std::string session_lock_to_json(const SessionLock& lock, Layout layout) { return to_json(lock, layout); }
std::string session_other_to_json(const SessionOther& other, Layout layout) { return to_json(other, layout); }
std::string session_state_to_json(const SessionState& state, Layout layout) { return to_json(state, layout); }

// Each reader answers either the record or, as the Expected's error, the reader's message.
Expected<Draft, std::string> draft_from_json(const JsonValue& value) { return from_value<Draft>(value); }

Expected<DraftSummary, std::string> draft_summary_from_json(const JsonValue& value) {
  return from_value<DraftSummary>(value);
}

// Reads the array as a vector through from_value, which keeps element order; that order is what
// sync_list_drafts writes back.
Expected<std::vector<DraftSummary>, std::string> draft_summaries_from_json(const JsonValue& value) {
  return from_value<std::vector<DraftSummary>>(value);
}

Expected<SessionLock, std::string> session_lock_from_json(const JsonValue& value) {
  return from_value<SessionLock>(value);
}

Expected<SessionOther, std::string> session_other_from_json(const JsonValue& value) {
  return from_value<SessionOther>(value);
}

Expected<SessionState, std::string> session_state_from_json(const JsonValue& value) {
  return from_value<SessionState>(value);
}

}  // namespace qw::records
