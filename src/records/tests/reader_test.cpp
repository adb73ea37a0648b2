// The record reader: one table of inputs with the record read or the exact message, and every
// readable record surviving a write and a read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/arguments.h"
#include "records/service.h"
#include "records/stored.h"

namespace qw::records {
namespace {

using namespace std::string_literals;

// What a reader made of its input: "=" and the record written compact, or the message.
template <class T>
std::string outcome(const Expected<T, std::string>& read) {
  // The generic form writes the record back compactly, so each case checks the fields read and
  // also the key names and order the writer uses.
  return read ? "=" + to_json(*read) : read.error();
}
// This non-template overload wins over the template for a NewDraft and shows its two fields joined
// by "|" rather than as JSON.
std::string outcome(const Expected<NewDraft, std::string>& read) {
  return read ? "=" + read->title + "|" + read->fountain_source : read.error();
}
// snapshot_replaced has three states, so an unset value prints as "empty" and stays distinct from
// true and false.
std::string outcome(const Expected<PushRequest, std::string>& read) {
  if (!read) return read.error();
  const std::string replaced = !read->snapshot_replaced ? "empty" : *read->snapshot_replaced ? "true" : "false";
  return "=" + read->id + "|" + read->fountain_source + "|" + read->base_updated_at + "|" + replaced;
}

// One table row: name labels a failure, read turns the input text into an outcome, and expected is
// "=" plus the record or the exact message.
struct ReadCase {
  std::string name;
  std::function<std::string(std::string_view)> read;
  std::string input;
  std::string expected;
};

// A reader of document bytes.
template <class T>
std::function<std::string(std::string_view)> reader(Expected<T, std::string> (*read)(std::string_view)) {
  // Wraps a reader that takes the whole document, so repeated keys and whole-document errors reach
  // it unchanged.
  return [read](std::string_view input) { return outcome(read(input)); };
}

// A reader of an already parsed value (command arguments, service answers): the input is parsed
// first, a repeated key keeping its later value.
template <class T>
std::function<std::string(std::string_view)> value_reader(Expected<T, std::string> (*read)(const JsonValue&)) {
  // Parses with the default later-wins rule, so a repeated key reaches the reader only once. A
  // parse failure is prefixed with "(not JSON)" so it can never be mistaken for the reader's own
  // message.
  return [read](std::string_view input) {
    auto parsed = parse_json(input);
    return parsed ? outcome(read(*parsed)) : "(not JSON) " + parsed.error();
  };
}

TEST(RecordReader, ReadsRecordsOrGivesTheExactMessage) {
  // These readers take document bytes: they report a repeated key as a duplicate field and reject
  // anything besides one JSON value.
  const auto recovery = reader(&recovery_from_json);
  const auto recent = reader(&recent_files_from_json);
  const auto last = reader(&last_script_from_json);
  const auto links = reader(&link_file_from_json);
  const auto link = reader(&file_link_from_json);
  const auto key = reader(&stored_key_from_json);
  const auto user = reader(&account_user_from_json);
  // These read values that are already parsed: command arguments and service answers.
  const auto new_draft = value_reader(&new_draft_from_json);
  const auto push = value_reader(&push_request_from_json);
  // file_link_from_json and account_user_from_json also serve as document readers above. The
  // parameter type of reader or value_reader picks which overload the address names.
  const auto arg_link = value_reader(&file_link_from_json);
  const auto draft = value_reader(&draft_from_json);
  const auto summary = value_reader(&draft_summary_from_json);
  const auto summaries = value_reader(&draft_summaries_from_json);
  const auto lock = value_reader(&session_lock_from_json);
  const auto other = value_reader(&session_other_from_json);
  const auto state = value_reader(&session_state_from_json);
  const auto service_user = value_reader(&account_user_from_json);
  // A service answer uses snake_case keys. The expected outcome below shows the same draft written
  // with camelCase keys, null for the logline and fountainSource last.
  const std::string service_draft =
      R"({"id":"d","title":"T","logline":null,"status":"s","created_at":"c","updated_at":"u","fountain_source":"F"})";
  const std::string page_draft =
      R"(={"id":"d","title":"T","logline":null,"status":"s","createdAt":"c","updatedAt":"u","fountainSource":"F"})";
  // The summary outcome is the draft's outcome without fountainSource.
  const std::string page_summary =
      R"(={"id":"d","title":"T","logline":null,"status":"s","createdAt":"c","updatedAt":"u"})";
  // Optional fields that are absent or null are written as null, in the order contents, path,
  // name, baseModifiedMs, savedAtMs.
  const std::string empty_recovery = R"(={"contents":"x","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":5})";
  // A link file with nothing given has version 0 and two empty maps.
  const std::string empty_links = R"(={"version":0,"links":{},"paths":{}})";
  // six is a FileLink in positional form and six_read is its keyed outcome. substr(1) drops the
  // leading "=" where the outcome is nested in a larger expected text.
  const std::string six = R"(["d","t","u","b","h","l"])";
  const std::string six_read =
      R"(={"draftId":"d","draftTitle":"t","userId":"u","baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"})";

  // In the keyed form, unknown keys are skipped whatever they hold and keys match only with the
  // exact letter case. The first missing field in declaration order is reported, and a duplicate
  // is reported before any missing field. A nested reader gives its own message with no path to
  // the failing field. In the positional form, too few elements name the record's full field count
  // and too many give "expected fewer elements in array". LinkFile, StoredKey and PushRequest
  // accept a shorter array and fill the rest with defaults.
  const std::vector<ReadCase> cases = {
      // Keyed form: optional keys absent, unknown keys skipped whatever their value.
      {"only required", recovery, R"({"contents":"x","savedAtMs":5})", empty_recovery},
      {"white space around", recovery, " \t\r\n{ \"savedAtMs\" : 5 , \"contents\" : \"x\" }\n ", empty_recovery},
      {"nulls", recovery, R"({"contents":"x","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":5})",
       empty_recovery},
      {"unknown keys", recovery, R"({"extra":{"a":[1,{"b":null}]},"contents":"x","savedAtMs":5,"more":-1.5e3})",
       empty_recovery},
      {"repeated unknown key", recovery, R"({"x":1,"x":2,"contents":"x","savedAtMs":5})", empty_recovery},
      {"missing", recovery, R"({"contents":"x"})", "missing field `savedAtMs`"},
      {"first missing in table order", recovery, R"({"path":"p"})", "missing field `contents`"},
      {"duplicate", recent, R"({"paths":[],"paths":["a"]})", "duplicate field `paths`"},
      {"duplicate before missing", recovery, R"({"contents":"x","contents":"y"})", "duplicate field `contents`"},
      {"other keys beside paths", recent, R"({"other":{"paths":5},"paths":["a"],"z":[]})",
       R"(={"paths":["a"]})"},
      {"wrong letter case", recent, R"({"Paths":["a"]})", "missing field `paths`"},
      {"float", recovery, R"({"contents":"x","savedAtMs":5.0})", "invalid type: floating point `5.0`, expected u64"},
      {"negative", recovery, R"({"contents":"x","savedAtMs":-1})", "invalid value: integer `-1`, expected u64"},
      {"above u64", recovery, R"({"contents":"x","savedAtMs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"u64 maximum", recovery, R"({"contents":"x","savedAtMs":18446744073709551615})",
       R"(={"contents":"x","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":18446744073709551615})"},
      {"optional u64 wrong", recovery, R"({"contents":"x","baseModifiedMs":"5","savedAtMs":5})",
       "invalid type: string \"5\", expected u64"},
      {"u32 overflow", links, R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"u32 maximum", links, R"({"version":4294967295})", R"(={"version":4294967295,"links":{},"paths":{}})"},
      {"null text", recovery, R"({"contents":null,"savedAtMs":5})", "invalid type: null, expected a string"},
      {"not a record", recovery, R"("x")", "invalid type: string \"x\", expected struct Recovery"},
      {"number for record", last, "7", "invalid type: integer `7`, expected struct Record"},
      {"null for record", key, "null", "invalid type: null, expected struct StoredKey"},
      {"nested error first", recovery, R"({"contents":5})", "invalid type: integer `5`, expected a string"},
      {"element error", recent, R"({"paths":["a",null]})", "invalid type: null, expected a string"},
      {"list not array", recent, R"({"paths":"a"})", "invalid type: string \"a\", expected a sequence"},
      // Whole documents.
      {"trailing garbage", last, R"({"path":null} x)", "trailing characters at line 1 column 15"},
      {"two values", last, "{}{}", "trailing characters at line 1 column 3"},
      {"byte-order mark", last, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"empty document", last, "", "EOF while parsing a value at line 1 column 1"},
      {"cut short", recovery, R"({"contents":"x")", "EOF while parsing an object at line 1 column 16"},
      {"last script", last, R"({"path":"/a b/c.fountain"})", R"(={"path":"/a b/c.fountain"})"},
      {"last script empty object", last, "{}", R"(={"path":null})"},
      // Positional form.
      {"recovery array", recovery, R"(["x",null,"n",7,5])",
       R"(={"contents":"x","path":null,"name":"n","baseModifiedMs":7,"savedAtMs":5})"},
      {"short array", recovery, R"(["x",null,null,null])",
       "invalid length 4, expected struct Recovery with 5 elements"},
      {"empty array", recovery, "[]", "invalid length 0, expected struct Recovery with 5 elements"},
      {"long array", recovery, R"(["x",null,null,null,5,6])", "invalid length 6, expected fewer elements in array"},
      {"one-field record short", recent, "[]", "invalid length 0, expected struct RecentFiles with 1 element"},
      {"one-field record long", last, "[null,null]", "invalid length 2, expected fewer elements in array"},
      {"one-field record", recent, R"([["a","b"]])", R"(={"paths":["a","b"]})"},
      {"last script array", last, "[null]", R"(={"path":null})"},
      {"link file empty object", links, "{}", empty_links},
      {"link file empty array", links, "[]", empty_links},
      {"link file version only", links, R"({"version":7})", R"(={"version":7,"links":{},"paths":{}})"},
      {"link file version array", links, "[7]", R"(={"version":7,"links":{},"paths":{}})"},
      {"link file long array", links, "[1,{},{},4]", "invalid length 4, expected fewer elements in array"},
      {"link file string", links, R"("x")", "invalid type: string \"x\", expected struct LinkFile"},
      {"link file keys sorted", links,
       R"({"paths":{"b":"/b","A":"/a"},"links":{"b":)" + six + R"(,"A":)" + six + R"(},"version":1})",
       R"(={"version":1,"links":{"A":)" + six_read.substr(1) + R"(,"b":)" + six_read.substr(1) +
           R"(},"paths":{"A":"/a","b":"/b"}})"},
      {"link file repeated map key", links, R"({"paths":{"a":"/1","a":"/2"}})",
       R"(={"version":0,"links":{},"paths":{"a":"/2"}})"},
      {"link file bad link", links, R"({"links":{"a":{"draftId":"d"}}})", "missing field `draftTitle`"},
      {"link file links not map", links, R"({"links":[]})", "invalid type: sequence, expected a map"},
      {"file link array", link, six, six_read},
      {"file link short", link, R"(["d","t","u","b","h"])", "invalid length 5, expected struct FileLink with 6 elements"},
      {"file link missing", link, R"({"draftId":"d","draftTitle":"t","userId":"u","baseUpdatedAt":"b","syncedHash":"h"})",
       "missing field `linkedAt`"},
      {"stored key without confirmed", key, R"({"api_key":"k","user":{"id":"u"}})",
       R"(={"api_key":"k","user":{"id":"u","email":null},"confirmed":false})"},
      {"stored key two elements", key, R"(["k",["u","e"]])",
       R"(={"api_key":"k","user":{"id":"u","email":"e"},"confirmed":false})"},
      {"stored key three elements", key, R"(["k",{"id":"u","email":null},true])",
       R"(={"api_key":"k","user":{"id":"u","email":null},"confirmed":true})"},
      {"stored key one element", key, R"(["k"])", "invalid length 1, expected struct StoredKey with 3 elements"},
      {"stored key confirmed text", key, R"({"api_key":"k","user":{"id":"u"},"confirmed":"true"})",
       "invalid type: string \"true\", expected a boolean"},
      {"stored key user missing id", key, R"({"api_key":"k","user":{}})", "missing field `id`"},
      {"account user one element", user, R"(["u"])", "invalid length 1, expected struct AccountUser with 2 elements"},
      // Command argument records.
      {"new draft extra key", new_draft, R"({"title":"T","fountainSource":"F","logline":"L"})", "=T|F"},
      {"new draft array", new_draft, R"(["T","F"])", "=T|F"},
      {"new draft one element", new_draft, R"(["T"])", "invalid length 1, expected struct NewDraft with 2 elements"},
      {"new draft wrong type", new_draft, "true", "invalid type: boolean `true`, expected struct NewDraft"},
      {"push without snapshot", push, R"({"id":"i","fountainSource":"F","baseUpdatedAt":"b"})", "=i|F|b|empty"},
      {"push null snapshot", push, R"({"id":"i","fountainSource":"F","baseUpdatedAt":"b","snapshotReplaced":null})",
       "=i|F|b|empty"},
      {"push snapshot", push, R"({"id":"i","fountainSource":"F","baseUpdatedAt":"b","snapshotReplaced":true})",
       "=i|F|b|true"},
      {"push snapshot text", push,
       R"({"id":"i","fountainSource":"F","baseUpdatedAt":"b","snapshotReplaced":"true"})",
       "invalid type: string \"true\", expected a boolean"},
      {"push id number", push, R"({"id":5,"fountainSource":"F","baseUpdatedAt":"b"})",
       "invalid type: integer `5`, expected a string"},
      {"push three elements", push, R"(["i","F","b"])", "=i|F|b|empty"},
      {"push four elements", push, R"(["i","F","b",false])", "=i|F|b|false"},
      {"push two elements", push, R"(["i","F"])", "invalid length 2, expected struct PushRequest with 4 elements"},
      {"push five elements", push, R"(["i","F","b",null,1])", "invalid length 5, expected fewer elements in array"},
      {"push string", push, R"("x")", "invalid type: string \"x\", expected struct PushRequest"},
      {"link argument array", arg_link, six, six_read},
      {"link argument without linkedAt", arg_link,
       R"({"draftId":"d","draftTitle":"t","userId":"u","baseUpdatedAt":"b","syncedHash":"h"})",
       "missing field `linkedAt`"},
      {"link argument repeated key", arg_link,
       R"({"draftId":"old","draftId":"d","draftTitle":"t","userId":"u","baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"})",
       six_read},
      {"link argument number", arg_link, "1", "invalid type: integer `1`, expected struct FileLink"},
      // Service records: snake_case keys read, camelCase written.
      {"draft", draft, service_draft, page_draft},
      {"draft without logline", draft,
       R"({"id":"d","title":"T","status":"s","created_at":"c","updated_at":"u","fountain_source":"F"})", page_draft},
      {"draft with tags", draft,
       R"({"tags":["x"],"id":"d","title":"T","status":"s","created_at":"c","updated_at":"u","fountain_source":"F"})",
       page_draft},
      {"draft logline number", draft,
       R"({"id":"d","title":"T","logline":5,"status":"s","created_at":"c","updated_at":"u","fountain_source":"F"})",
       "invalid type: integer `5`, expected a string"},
      {"draft null status", draft,
       R"({"id":"d","title":"T","status":null,"created_at":"c","updated_at":"u","fountain_source":"F"})",
       "invalid type: null, expected a string"},
      {"draft without text", draft, R"({"id":"d","title":"T","status":"s","created_at":"c","updated_at":"u"})",
       "missing field `fountain_source`"},
      {"draft page keys", draft,
       R"({"id":"d","title":"T","status":"s","createdAt":"c","updated_at":"u","fountain_source":"F"})",
       "missing field `created_at`"},
      {"draft repeated key", draft,
       R"({"id":"x","id":"d","title":"T","status":"s","created_at":"c","updated_at":"u","fountain_source":"F"})",
       page_draft},
      {"draft array", draft, R"(["d","T",null,"s","c","u","F"])", page_draft},
      {"draft short array", draft, R"(["d","T",null,"s","c","u"])",
       "invalid length 6, expected struct Draft with 7 elements"},
      {"draft long array", draft, R"(["d","T",null,"s","c","u","F",1])",
       "invalid length 8, expected fewer elements in array"},
      {"summary skips text", summary, service_draft, page_summary},
      {"summary array", summary, R"(["d","T",null,"s","c","u"])", page_summary},
      {"summary long array", summary, R"(["d","T",null,"s","c","u","F"])",
       "invalid length 7, expected fewer elements in array"},
      {"summaries", summaries, "[" + service_draft + "," + service_draft + "]",
       "=[" + page_summary.substr(1) + "," + page_summary.substr(1) + "]"},
      {"summaries empty", summaries, "[]", "=[]"},
      {"summaries one bad", summaries, "[" + service_draft + R"(,{"id":"d"}])", "missing field `title`"},
      {"summaries object", summaries, "{}", "invalid type: map, expected a sequence"},
      {"lock", lock, R"({"mine":true,"label":"L","kind":"k","expires_at":"e"})",
       R"(={"mine":true,"label":"L","kind":"k","expiresAt":"e"})"},
      {"lock mine text", lock, R"({"mine":"true","label":"L","kind":"k","expires_at":"e"})",
       "invalid type: string \"true\", expected a boolean"},
      {"lock array", lock, R"([false,"L","k","e"])", R"(={"mine":false,"label":"L","kind":"k","expiresAt":"e"})"},
      {"lock short array", lock, R"([false,"L","k"])", "invalid length 3, expected struct SessionLock with 4 elements"},
      {"other", other, R"({"kind":"k","label":"l","last_seen_at":"s"})", R"(={"kind":"k","label":"l","lastSeenAt":"s"})"},
      {"other missing", other, R"({"kind":"k","label":"l","lastSeenAt":"s"})", "missing field `last_seen_at`"},
      {"state without lock", state, R"({"others":[],"updated_at":"u"})", R"(={"lock":null,"others":[],"updatedAt":"u"})"},
      {"state null lock", state, R"({"lock":null,"others":[],"updated_at":"u"})",
       R"(={"lock":null,"others":[],"updatedAt":"u"})"},
      {"state full", state,
       R"({"lock":{"mine":false,"label":"L","kind":"k","expires_at":"e"},"others":[{"kind":"k","label":"l","last_seen_at":"s"}],"updated_at":"u"})",
       R"(={"lock":{"mine":false,"label":"L","kind":"k","expiresAt":"e"},"others":[{"kind":"k","label":"l","lastSeenAt":"s"}],"updatedAt":"u"})"},
      {"state without others", state, R"({"updated_at":"u"})", "missing field `others`"},
      {"state bad other", state, R"({"others":[{"kind":"k"}],"updated_at":"u"})", "missing field `label`"},
      {"state array", state, R"([null,[],"u"])", R"(={"lock":null,"others":[],"updatedAt":"u"})"},
      {"state short array", state, R"([null,[]])", "invalid length 2, expected struct SessionState with 3 elements"},
      {"service user", service_user, R"({"id":"u","email":"e","name":"N"})", R"(={"id":"u","email":"e"})"},
      {"service user without email", service_user, R"({"id":"u"})", R"(={"id":"u","email":null})"},
      {"service user number id", service_user, R"({"id":42})", "invalid type: integer `42`, expected a string"},
  };
  // Service readers accept only snake_case keys, so a camelCase key counts as missing, yet their
  // records are written back in camelCase. A keyed summary skips fountain_source, but a seventh
  // positional element is too many. Readers of parsed values never meet a repeated key, so a draft
  // or link argument with one reads the later value instead of failing.
  for (const ReadCase& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.name << ": " << c.input;
}

TEST(RecordReader, StringsKeepNulAndAnyUnicode) {
  const std::string contents = "A\0B\xF0\x9F\x8E\xAC\xE2\x80\xA8"s;
  auto read = recovery_from_json(R"({"contents":"A\u0000B)" "\xF0\x9F\x8E\xAC" R"(\u2028","savedAtMs":1})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->contents, contents);
}

TEST(RecordReader, ParsedValuesNeverMeetARepeatedKey) {
  // A value parsed for a command argument keeps the later of repeated keys.
  auto args = parse_json(R"({"link":{"draftId":"old","draftId":"d","draftTitle":"t","userId":"u",)"
                         R"("baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"}})");
  ASSERT_TRUE(args);
  // find looks up the "link" member. The parse has already resolved its inner repeated draftId to
  // "d", so the reader sees one key.
  auto link = file_link_from_json(*args->find("link"));
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(link->draft_id, "d");
  // Reading the same fields in positional form must give an equal record.
  auto same = file_link_from_json(*parse_json(R"(["d","t","u","b","h","l"])"));
  ASSERT_TRUE(same);
  EXPECT_EQ(*link, *same);
}

TEST(RecordRoundTrip, StoredRecordsReadBackAsWritten) {
  // text mixes a line feed, tab, quotes, backslash, slash, control bytes, two- and four-byte
  // UTF-8, and ends with a NUL.
  const std::string text = "line\n\t\"quoted\" \\ /\x01\x1f\xC3\xA9\xF0\x9F\x8E\xAC"s + '\0';
  LinkFile links;
  links.version = 1;
  // One link is keyed by text and holds it in several fields. The other, under "a", is a default
  // FileLink, so empty strings must survive too. paths also maps an empty key to an empty path.
  links.links = {{text, {"d", text, "u", "b", std::string(64, 'f'), "l"}}, {"a", {}}};
  links.paths = {{text, text}, {"", ""}};
  // Every record must read back equal after writing in both layouts, which ties the writer's key
  // names to the reader's.
  for (Layout layout : {Layout::compact, Layout::pretty}) {
    EXPECT_EQ(*link_file_from_json(link_file_to_json(links, layout)), links);
    EXPECT_EQ(*link_file_from_json(link_file_to_json(LinkFile{}, layout)), LinkFile{});
    const FileLink link{text, "t", "u", "b", "h", text};
    EXPECT_EQ(*file_link_from_json(file_link_to_json(link, layout)), link);
    const RecentFiles recent{{text, "/a", ""}};
    EXPECT_EQ(*recent_files_from_json(recent_files_to_json(recent, layout)), recent);
    // The fields are contents, path, name, baseModifiedMs and savedAtMs. The u64 maximum must
    // round-trip exactly, and bare leaves all three optionals empty.
    const Recovery full{text, text, text, 18446744073709551615u, 1};
    EXPECT_EQ(*recovery_from_json(recovery_to_json(full, layout)), full);
    const Recovery bare{"", {}, {}, {}, 0};
    EXPECT_EQ(*recovery_from_json(recovery_to_json(bare, layout)), bare);
    // Record holds only the optional path: set here, empty on the next line.
    EXPECT_EQ(*last_script_from_json(last_script_to_json(Record{text}, layout)), Record{text});
    EXPECT_EQ(*last_script_from_json(last_script_to_json(Record{}, layout)), Record{});
    // StoredKey holds the key, the user's id and email, and confirmed.
    const StoredKey key{text, {text, text}, true};
    EXPECT_EQ(*stored_key_from_json(stored_key_to_json(key, layout)), key);
    const AccountUser user{"u", {}};
    EXPECT_EQ(*account_user_from_json(account_user_to_json(user, layout)), user);
  }
}


// The service's records are read under service keys and written under page keys; a round trip
// goes through the positional form, which both share.
template <class T>
T through_positional(const T& record) {
  // Writes the record with page keys, reparses it, and moves each member's value, in written
  // order, into an array that read_json reads positionally. This works only if the writer emits an
  // object whose fields follow the record's positional order.
  auto written = parse_json(to_json(record));
  JsonArray elements;
  for (JsonMember& member : *written->as_object()) elements.push_back(std::move(member.value));
  T read{};
  std::string error;
  // A failed read is reported with read_json's message.
  EXPECT_TRUE(read_json(JsonValue(std::move(elements)), read, error)) << error;
  return read;
}

// Service records are read under snake_case keys but written under camelCase ones, so these round
// trips go through the positional form instead.
TEST(RecordRoundTrip, ServiceRecordsReadBackAsWritten) {
  const std::string text = "line\n\t\"quoted\" \\ /\x01\x1f\xC3\xA9\xF0\x9F\x8E\xAC"s + '\0';
  const Draft draft{text, text, text, "s", "c", "u", text};
  // A null in the logline position gives an empty optional.
  EXPECT_EQ(*draft_from_json(*parse_json(R"(["a","b",null,"s","c","u","f"])")), (Draft{"a", "b", {}, "s", "c", "u", "f"}));
  const std::vector<Draft> drafts = {draft, Draft{"", "", {}, "", "", "", ""}};
  for (const Draft& d : drafts) {
    auto values = parse_json(to_json(d));
    ASSERT_TRUE(values);
    JsonArray elements;
    // Collects the written values in order, which matches the positional order the reader expects.
    for (const JsonMember& m : *values->as_object()) elements.push_back(m.value);
    EXPECT_EQ(*draft_from_json(JsonValue(elements)), d);
    // Dropping the last element, fountainSource, leaves the six values a DraftSummary reads; this
    // depends on the text being written last.
    elements.pop_back();
    EXPECT_EQ(*draft_summary_from_json(JsonValue(elements)),
              (DraftSummary{d.id, d.title, d.logline, d.status, d.created_at, d.updated_at}));
  }
  const SessionLock lock{true, text, "k", "e"};
  // to_json(text) embeds text as a JSON string literal with its escapes.
  EXPECT_EQ(*session_lock_from_json(*parse_json(R"([true,)" + to_json(text) + R"(,"k","e"])")), lock);
  const SessionOther other{"k", text, "s"};
  EXPECT_EQ(*session_other_from_json(*parse_json(R"(["k",)" + to_json(text) + R"(,"s"])")), other);
  const SessionState state{lock, {other, other}, "u"};
  // The lock is given in keyed form and the others as one keyed and one positional element, so
  // each nested record is read in whichever form it arrives.
  auto state_read = session_state_from_json(*parse_json(
      R"([{"mine":true,"label":)" + to_json(text) + R"(,"kind":"k","expires_at":"e"},[)" +
      R"({"kind":"k","label":)" + to_json(text) + R"(,"last_seen_at":"s"},["k",)" + to_json(text) + R"(,"s"]],"u"])"));
  ASSERT_TRUE(state_read) << state_read.error();
  EXPECT_EQ(*state_read, state);
}

// Argument records read camelCase keys, the same names they are written with, so their keyed form
// round-trips. text carries a NUL, a control byte and UTF-8.
TEST(RecordRoundTrip, ArgumentRecordsReadTheirOwnKeyedForm) {
  const std::string text = "a\0\x1f\xC3\xA9"s;
  auto new_draft = new_draft_from_json(*parse_json(R"({"title":)" + to_json(text) + R"(,"fountainSource":)" +
                                                   to_json(text) + "}"));
  ASSERT_TRUE(new_draft);
  EXPECT_EQ(*new_draft, (NewDraft{text, text}));
  auto push = push_request_from_json(*parse_json(R"({"id":)" + to_json(text) + R"(,"fountainSource":)" +
                                                 to_json(text) + R"(,"baseUpdatedAt":"b","snapshotReplaced":false})"));
  ASSERT_TRUE(push);
  // snapshotReplaced false must read as a set false, not as empty.
  EXPECT_EQ(*push, (PushRequest{text, text, "b", false}));
}

}  // namespace
}  // namespace qw::records
