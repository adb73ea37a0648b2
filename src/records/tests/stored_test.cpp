// The stored records and the command argument records: exact bytes written, exact messages read,
// and every record surviving a write and a read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/arguments.h"
#include "records/stored.h"

namespace qw::records {
namespace {

using namespace std::string_literals;

// A text with the characters the writers must treat with care: U+001F, solidus, é.
const std::string tricky = "a\x1f/\xC3\xA9\"\\\n";
const std::string tricky_json = R"("a\u001f/)" "\xC3\xA9" R"(\"\\\n")";

template <class T>
struct Golden {
  T record;
  std::string compact;
  std::string pretty;
};

template <class T>
void expect_golden(const std::vector<Golden<T>>& table) {
  for (const Golden<T>& row : table) {
    EXPECT_EQ(to_json(row.record, Layout::compact), row.compact);
    EXPECT_EQ(to_json(row.record, Layout::pretty), row.pretty);
  }
}

TEST(StoredGolden, FileLink) {
  expect_golden<FileLink>({
      {{"d1", tricky, "u1", "2024-05-01T10:00:00Z", std::string(64, 'a'), "2024-05-02T08:00:00.000Z"},
       R"({"draftId":"d1","draftTitle":)" + tricky_json +
           R"(,"userId":"u1","baseUpdatedAt":"2024-05-01T10:00:00Z","syncedHash":")" + std::string(64, 'a') +
           R"(","linkedAt":"2024-05-02T08:00:00.000Z"})",
       "{\n  \"draftId\": \"d1\",\n  \"draftTitle\": " + tricky_json +
           ",\n  \"userId\": \"u1\",\n  \"baseUpdatedAt\": \"2024-05-01T10:00:00Z\",\n  \"syncedHash\": \"" +
           std::string(64, 'a') + "\",\n  \"linkedAt\": \"2024-05-02T08:00:00.000Z\"\n}"},
      {{}, R"({"draftId":"","draftTitle":"","userId":"","baseUpdatedAt":"","syncedHash":"","linkedAt":""})",
       "{\n  \"draftId\": \"\",\n  \"draftTitle\": \"\",\n  \"userId\": \"\",\n  \"baseUpdatedAt\": \"\",\n"
       "  \"syncedHash\": \"\",\n  \"linkedAt\": \"\"\n}"},
  });
  EXPECT_EQ(file_link_to_json(FileLink{}), to_json(FileLink{}, Layout::compact));
}

TEST(StoredGolden, LinkFile) {
  const FileLink link{"d", "T", "u", "b", "h", "l"};
  const std::string link_compact =
      R"({"draftId":"d","draftTitle":"T","userId":"u","baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"})";
  // The link as a member of "links": members six spaces in, closing brace four.
  const std::string link_pretty =
      "{\n      \"draftId\": \"d\",\n      \"draftTitle\": \"T\",\n      \"userId\": \"u\",\n"
      "      \"baseUpdatedAt\": \"b\",\n      \"syncedHash\": \"h\",\n      \"linkedAt\": \"l\"\n    }";
  LinkFile full;
  full.version = 1;
  full.links = {{"b", link}, {"A", link}, {"\xC3\xA9", link}};
  full.paths = {{"b", "/home/w/b.fountain"}, {"A", "/A.fountain"}};
  expect_golden<LinkFile>({
      {{}, R"({"version":0,"links":{},"paths":{}})", "{\n  \"version\": 0,\n  \"links\": {},\n  \"paths\": {}\n}"},
      {full,
       R"({"version":1,"links":{"A":)" + link_compact + R"(,"b":)" + link_compact + ",\"\xC3\xA9\":" +
           link_compact + R"(},"paths":{"A":"/A.fountain","b":"/home/w/b.fountain"}})",
       "{\n  \"version\": 1,\n  \"links\": {\n    \"A\": " + link_pretty + ",\n    \"b\": " + link_pretty +
           ",\n    \"\xC3\xA9\": " + link_pretty +
           "\n  },\n  \"paths\": {\n    \"A\": \"/A.fountain\",\n    \"b\": \"/home/w/b.fountain\"\n  }\n}"},
  });
  EXPECT_EQ(link_file_to_json(LinkFile{}), "{\n  \"version\": 0,\n  \"links\": {},\n  \"paths\": {}\n}");
}

TEST(StoredGolden, RecentFiles) {
  expect_golden<RecentFiles>({
      {{}, R"({"paths":[]})", "{\n  \"paths\": []\n}"},
      {{{"/home/w/b.fountain", tricky}},
       R"({"paths":["/home/w/b.fountain",)" + tricky_json + "]}",
       "{\n  \"paths\": [\n    \"/home/w/b.fountain\",\n    " + tricky_json + "\n  ]\n}"},
  });
  EXPECT_EQ(recent_files_to_json(RecentFiles{{"/a"}}), "{\n  \"paths\": [\n    \"/a\"\n  ]\n}");
}

TEST(StoredGolden, RecentFilesLeavesOutPathsThatAreNotUtf8) {
  const RecentFiles recent{{"/good/one.fountain", "/bad/\xFF\xFE.fountain", "/bad/\xED\xA0\x80.txt",
                            "/good/caf\xC3\xA9.fountain"}};
  EXPECT_EQ(recent_files_to_json(recent),
            "{\n  \"paths\": [\n    \"/good/one.fountain\",\n    \"/good/caf\xC3\xA9.fountain\"\n  ]\n}");
  EXPECT_EQ(recent_files_to_json(RecentFiles{{"\xC3"}}), "{\n  \"paths\": []\n}");
  auto reread = recent_files_from_json(recent_files_to_json(recent));
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->paths, (std::vector<std::string>{"/good/one.fountain", "/good/caf\xC3\xA9.fountain"}));
}

TEST(StoredGolden, Recovery) {
  expect_golden<Recovery>({
      {{"INT. HOUSE", std::nullopt, std::nullopt, std::nullopt, 1700000000000},
       R"({"contents":"INT. HOUSE","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":1700000000000})",
       "{\n  \"contents\": \"INT. HOUSE\",\n  \"path\": null,\n  \"name\": null,\n  \"baseModifiedMs\": null,\n"
       "  \"savedAtMs\": 1700000000000\n}"},
      {{tricky, "/s/a.fountain", "a", 18446744073709551615u, 0},
       R"({"contents":)" + tricky_json +
           R"(,"path":"/s/a.fountain","name":"a","baseModifiedMs":18446744073709551615,"savedAtMs":0})",
       "{\n  \"contents\": " + tricky_json +
           ",\n  \"path\": \"/s/a.fountain\",\n  \"name\": \"a\",\n  \"baseModifiedMs\": 18446744073709551615,\n"
           "  \"savedAtMs\": 0\n}"},
  });
  EXPECT_EQ(recovery_to_json(Recovery{"x", {}, {}, {}, 5}),
            R"({"contents":"x","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":5})");
}

TEST(StoredGolden, LastScript) {
  expect_golden<Record>({
      {{}, R"({"path":null})", "{\n  \"path\": null\n}"},
      {{tricky}, R"({"path":)" + tricky_json + "}", "{\n  \"path\": " + tricky_json + "\n}"},
  });
  EXPECT_EQ(last_script_to_json(Record{}), R"({"path":null})");
}

TEST(StoredGolden, StoredKeyAndAccountUser) {
  expect_golden<StoredKey>({
      {{"k", {"u1", std::nullopt}, false}, R"({"api_key":"k","user":{"id":"u1","email":null},"confirmed":false})",
       "{\n  \"api_key\": \"k\",\n  \"user\": {\n    \"id\": \"u1\",\n    \"email\": null\n  },\n"
       "  \"confirmed\": false\n}"},
      {{tricky, {"u2", "w@example.com"}, true},
       R"({"api_key":)" + tricky_json + R"(,"user":{"id":"u2","email":"w@example.com"},"confirmed":true})",
       "{\n  \"api_key\": " + tricky_json +
           ",\n  \"user\": {\n    \"id\": \"u2\",\n    \"email\": \"w@example.com\"\n  },\n  \"confirmed\": true\n}"},
  });
  expect_golden<AccountUser>({
      {{"u", std::nullopt}, R"({"id":"u","email":null})", "{\n  \"id\": \"u\",\n  \"email\": null\n}"},
  });
  EXPECT_EQ(stored_key_to_json(StoredKey{"k", {"u", {}}, true}),
            R"({"api_key":"k","user":{"id":"u","email":null},"confirmed":true})");
  EXPECT_EQ(account_user_to_json(AccountUser{"u", "e"}), R"({"id":"u","email":"e"})");
}

// What a reader made of its input: "=" and the record written compact, or the message.
template <class T>
std::string outcome(const Expected<T, std::string>& read) {
  return read ? "=" + to_json(*read) : read.error();
}
std::string outcome(const Expected<NewDraft, std::string>& read) {
  return read ? "=" + read->title + "|" + read->fountain_source : read.error();
}
std::string outcome(const Expected<PushRequest, std::string>& read) {
  if (!read) return read.error();
  const std::string replaced = !read->snapshot_replaced ? "empty" : *read->snapshot_replaced ? "true" : "false";
  return "=" + read->id + "|" + read->fountain_source + "|" + read->base_updated_at + "|" + replaced;
}

struct ReadCase {
  std::string name;
  std::function<std::string(std::string_view)> read;
  std::string input;
  std::string expected;
};

template <class T>
std::function<std::string(std::string_view)> reader(Expected<T, std::string> (*read)(std::string_view)) {
  return [read](std::string_view input) { return outcome(read(input)); };
}

TEST(StoredReader, ReadsRecordsOrGivesTheExactMessage) {
  const auto recovery = reader(&recovery_from_json);
  const auto recent = reader(&recent_files_from_json);
  const auto last = reader(&last_script_from_json);
  const auto links = reader(&link_file_from_json);
  const auto link = reader(&file_link_from_json);
  const auto key = reader(&stored_key_from_json);
  const auto user = reader(&account_user_from_json);
  const auto new_draft = reader(&new_draft_from_json);
  const auto push = reader(&push_request_from_json);
  const std::string empty_recovery = R"(={"contents":"x","path":null,"name":null,"baseModifiedMs":null,"savedAtMs":5})";
  const std::string empty_links = R"(={"version":0,"links":{},"paths":{}})";
  const std::string six = R"(["d","t","u","b","h","l"])";
  const std::string six_read =
      R"(={"draftId":"d","draftTitle":"t","userId":"u","baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"})";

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
  };
  for (const ReadCase& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.name << ": " << c.input;
}

TEST(StoredReader, StringsKeepNulAndAnyUnicode) {
  const std::string contents = "A\0B\xF0\x9F\x8E\xAC\xE2\x80\xA8"s;
  auto read = recovery_from_json(R"({"contents":"A\u0000B)" "\xF0\x9F\x8E\xAC" R"(\u2028","savedAtMs":1})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->contents, contents);
}

TEST(StoredReader, ParsedValuesNeverMeetARepeatedKey) {
  // A value parsed for a command argument keeps the later of repeated keys.
  auto args = parse_json(R"({"link":{"draftId":"old","draftId":"d","draftTitle":"t","userId":"u",)"
                         R"("baseUpdatedAt":"b","syncedHash":"h","linkedAt":"l"}})");
  ASSERT_TRUE(args);
  auto link = file_link_from_json(*args->find("link"));
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(link->draft_id, "d");
  auto same = file_link_from_json(*parse_json(R"(["d","t","u","b","h","l"])"));
  ASSERT_TRUE(same);
  EXPECT_EQ(*link, *same);
  auto request = push_request_from_json(*parse_json(R"({"id":1})"));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(), "invalid type: integer `1`, expected a string");
}

TEST(StoredRoundTrip, EveryRecordReadsBackAsWritten) {
  const std::string text = "line\n\t\"quoted\" \\ /\x01\x1f\xC3\xA9\xF0\x9F\x8E\xAC"s + '\0';
  LinkFile links;
  links.version = 1;
  links.links = {{text, {"d", text, "u", "b", std::string(64, 'f'), "l"}}, {"a", {}}};
  links.paths = {{text, text}, {"", ""}};
  for (Layout layout : {Layout::compact, Layout::pretty}) {
    EXPECT_EQ(*link_file_from_json(link_file_to_json(links, layout)), links);
    EXPECT_EQ(*link_file_from_json(link_file_to_json(LinkFile{}, layout)), LinkFile{});
    const FileLink link{text, "t", "u", "b", "h", text};
    EXPECT_EQ(*file_link_from_json(file_link_to_json(link, layout)), link);
    const RecentFiles recent{{text, "/a", ""}};
    EXPECT_EQ(*recent_files_from_json(recent_files_to_json(recent, layout)), recent);
    const Recovery full{text, text, text, 18446744073709551615u, 1};
    EXPECT_EQ(*recovery_from_json(recovery_to_json(full, layout)), full);
    const Recovery bare{"", {}, {}, {}, 0};
    EXPECT_EQ(*recovery_from_json(recovery_to_json(bare, layout)), bare);
    EXPECT_EQ(*last_script_from_json(last_script_to_json(Record{text}, layout)), Record{text});
    EXPECT_EQ(*last_script_from_json(last_script_to_json(Record{}, layout)), Record{});
    const StoredKey key{text, {text, text}, true};
    EXPECT_EQ(*stored_key_from_json(stored_key_to_json(key, layout)), key);
    const AccountUser user{"u", {}};
    EXPECT_EQ(*account_user_from_json(account_user_to_json(user, layout)), user);
  }
}

}  // namespace
}  // namespace qw::records
