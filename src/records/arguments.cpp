/*
 * Gives the two record-valued command arguments their JSON shapes and their readers. Each Shape
 * specialization names the record and pairs its JSON member names with struct members. Every
 * public function here forwards to a template from the record headers, instantiated for the
 * record, and that template reads by these tables.
 */
#include "records/arguments.h"

#include <tuple>

#include "records/record_shape.h"

namespace qw::records {

template <>
struct Shape<NewDraft> {
  static constexpr std::string_view name = "NewDraft";
  static constexpr std::tuple fields{
      field("title", &NewDraft::title),
      field("fountainSource", &NewDraft::fountain_source),
  };
};

template <>
struct Shape<PushRequest> {
  static constexpr std::string_view name = "PushRequest";
  static constexpr std::tuple fields{
      field("id", &PushRequest::id),
      field("fountainSource", &PushRequest::fountain_source),
      field("baseUpdatedAt", &PushRequest::base_updated_at),
      // Defaulted rather than merely optional, so the three-element array form reads too.
      defaulted_field("snapshotReplaced", &PushRequest::snapshot_replaced),
  };
};

Expected<NewDraft, std::string> new_draft_from_json(const JsonValue& value) { return from_value<NewDraft>(value); }

bool read_json(const JsonValue& value, NewDraft& out, std::string& error) {
  // The explicit template argument leaves this non-template overload out of overload resolution,
  // so the call reaches the template reader instead of recursing into itself.
  return read_json<NewDraft>(value, out, error);
}

bool read_json(const JsonValue& value, PushRequest& out, std::string& error) {
  return read_json<PushRequest>(value, out, error);
}

Expected<PushRequest, std::string> push_request_from_json(const JsonValue& value) {
  return from_value<PushRequest>(value);
}

}  // namespace qw::records
