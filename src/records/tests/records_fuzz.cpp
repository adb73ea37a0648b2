// Fuzz target for the record reader: every reader must answer a record or a message for any bytes,
// never crash or hang, and whatever reads must write and read back to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/arguments.h"
#include "records/json_value.h"
#include "records/json_writer.h"
#include "records/service.h"
#include "records/stored.h"

namespace {

using namespace qw::records;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
  }
}

// A document reader: if the bytes read, both layouts of the record must read back equal.
template <class Read, class Write>
void check_document(std::string_view input, Read read, Write write, const char* what) {
  auto record = read(input);
  if (!record) {
    require(!record.error().empty(), what);
    return;
  }
  for (Layout layout : {Layout::compact, Layout::pretty}) {
    auto again = read(write(*record, layout));
    require(again && *again == *record, what);
  }
}

template <class Read>
void read_value(const JsonValue& value, Read read) {
  auto record = read(value);
  if (!record) require(!record.error().empty(), "value reader without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  check_document(
      input, [](std::string_view s) { return link_file_from_json(s); }, link_file_to_json, "LinkFile");
  check_document(
      input, [](std::string_view s) { return file_link_from_json(s); }, file_link_to_json, "FileLink");
  check_document(
      input, [](std::string_view s) { return recent_files_from_json(s); }, recent_files_to_json, "RecentFiles");
  check_document(
      input, [](std::string_view s) { return recovery_from_json(s); }, recovery_to_json, "Recovery");
  check_document(
      input, [](std::string_view s) { return last_script_from_json(s); }, last_script_to_json, "Record");
  check_document(
      input, [](std::string_view s) { return stored_key_from_json(s); }, stored_key_to_json, "StoredKey");
  check_document(
      input, [](std::string_view s) { return account_user_from_json(s); }, account_user_to_json, "AccountUser");

  // The command channel's reading: a lone surrogate escape becomes U+FFFD, so whatever the strict
  // reading takes reads alike, and whatever reads writes back as JSON that reads to the same value.
  auto lenient = parse_json(input, RepeatedKeys::later_wins, LoneSurrogates::replace);
  auto parsed = parse_json(input);
  if (parsed) require(lenient && *lenient == *parsed, "lone surrogates: strict reading differs");
  if (lenient) {
    auto again = parse_json(to_json(*lenient, Layout::compact));
    require(again && *again == *lenient, "lone surrogates: JsonValue");
  }
  if (!parsed) return 0;
  // A parsed value writes back as JSON that parses to the same value.
  for (Layout layout : {Layout::compact, Layout::pretty}) {
    auto again = parse_json(to_json(*parsed, layout));
    require(again && *again == *parsed, "JsonValue");
  }
  const JsonValue& value = *parsed;
  read_value(value, [](const JsonValue& v) { return new_draft_from_json(v); });
  read_value(value, [](const JsonValue& v) { return push_request_from_json(v); });
  read_value(value, [](const JsonValue& v) { return file_link_from_json(v); });
  read_value(value, [](const JsonValue& v) { return draft_from_json(v); });
  read_value(value, [](const JsonValue& v) { return draft_summaries_from_json(v); });
  read_value(value, [](const JsonValue& v) { return session_state_from_json(v); });
  read_value(value, [](const JsonValue& v) { return account_user_from_json(v); });
  // Drafts and sessions are written to the page whenever they read.
  if (auto draft = draft_from_json(value)) (void)draft_to_json(*draft);
  if (auto state = session_state_from_json(value)) (void)session_state_to_json(*state);
  return 0;
}
