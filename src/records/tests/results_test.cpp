// The command answers: exact bytes of every record, every tagged form, and the answers built
// from lists, maps and optionals.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "golden.h"
#include "records/results.h"

namespace qw::records {
namespace {

using golden::expect_golden;
using golden::tricky;
using golden::tricky_json;

// Each case gives a record, then the compact text and then the pretty text expected for it. The
// pretty form puts each member on its own line, two spaces in, with a space after the colon. The
// timestamp 1700000000123 is larger than 32 bits, so modifiedMs must come out as its full digits.
TEST(ResultsGolden, Files) {
  expect_golden<OpenedFile>({
      {{"/s/a.fountain", "a", tricky, 1700000000123},
       R"({"path":"/s/a.fountain","name":"a","contents":)" + tricky_json + R"(,"modifiedMs":1700000000123})",
       "{\n  \"path\": \"/s/a.fountain\",\n  \"name\": \"a\",\n  \"contents\": " + tricky_json +
           ",\n  \"modifiedMs\": 1700000000123\n}"},
  });
  // A modifiedMs of zero is still written as 0 rather than left out.
  expect_golden<SavedFile>({
      {{"/s/a.fountain", "a", 0}, R"({"path":"/s/a.fountain","name":"a","modifiedMs":0})",
       "{\n  \"path\": \"/s/a.fountain\",\n  \"name\": \"a\",\n  \"modifiedMs\": 0\n}"},
  });
  expect_golden<RecentFile>({
      {{"/s/b.fountain", "b"}, R"({"path":"/s/b.fountain","name":"b"})",
       "{\n  \"path\": \"/s/b.fountain\",\n  \"name\": \"b\"\n}"},
  });
  // Booleans come out as bare true and false, never quoted; SavedCopy below covers false in both
  // layouts.
  expect_golden<PairedFile>({
      {{"/p", "p", true}, R"({"path":"/p","name":"p","exists":true})",
       "{\n  \"path\": \"/p\",\n  \"name\": \"p\",\n  \"exists\": true\n}"},
  });
  expect_golden<SavedCopy>({
      {{"/c", "c", false}, R"({"path":"/c","name":"c","beside":false})",
       "{\n  \"path\": \"/c\",\n  \"name\": \"c\",\n  \"beside\": false\n}"},
  });
  // The named writers take one record and give the compact layout. Keys follow the order of the
  // positional initialiser: path, name, contents, modifiedMs.
  EXPECT_EQ(opened_file_to_json(OpenedFile{"p", "n", "c", 1}), R"({"path":"p","name":"n","contents":"c","modifiedMs":1})");
  EXPECT_EQ(saved_file_to_json(SavedFile{"p", "n", 2}), R"({"path":"p","name":"n","modifiedMs":2})");
  EXPECT_EQ(recent_file_to_json(RecentFile{"p", "n"}), R"({"path":"p","name":"n"})");
  EXPECT_EQ(paired_file_to_json(PairedFile{"p", "n", false}), R"({"path":"p","name":"n","exists":false})");
  EXPECT_EQ(saved_copy_to_json(SavedCopy{"p", "n", true}), R"({"path":"p","name":"n","beside":true})");
}

// A tagged result writes a leading kind member that names the alternative, followed by that
// alternative's own members. The saved case is the plain SavedFile form with kind put first.
TEST(ResultsGolden, SaveAndReopenForms) {
  expect_golden<SaveResult>({
      {SavedFile{"/a", "a", 7}, R"({"kind":"saved","path":"/a","name":"a","modifiedMs":7})",
       "{\n  \"kind\": \"saved\",\n  \"path\": \"/a\",\n  \"name\": \"a\",\n  \"modifiedMs\": 7\n}"},
      {ChangedOnDisk{1700000000000}, R"({"kind":"changedOnDisk","diskModifiedMs":1700000000000})",
       "{\n  \"kind\": \"changedOnDisk\",\n  \"diskModifiedMs\": 1700000000000\n}"},
  });
  // ReopenNone has no members, so only its kind is written. Missing and unreachable carry the same
  // members and differ only in the kind string.
  expect_golden<ReopenResult>({
      {ReopenNone{}, R"({"kind":"none"})", "{\n  \"kind\": \"none\"\n}"},
      {OpenedFile{"/a", "a", "TEXT", 9}, R"({"kind":"opened","path":"/a","name":"a","contents":"TEXT","modifiedMs":9})",
       "{\n  \"kind\": \"opened\",\n  \"path\": \"/a\",\n  \"name\": \"a\",\n  \"contents\": \"TEXT\",\n"
       "  \"modifiedMs\": 9\n}"},
      {ReopenMissing{"/a", "a"}, R"({"kind":"missing","path":"/a","name":"a"})",
       "{\n  \"kind\": \"missing\",\n  \"path\": \"/a\",\n  \"name\": \"a\"\n}"},
      {ReopenUnreachable{"/a", "a"}, R"({"kind":"unreachable","path":"/a","name":"a"})",
       "{\n  \"kind\": \"unreachable\",\n  \"path\": \"/a\",\n  \"name\": \"a\"\n}"},
      {ReopenUnreadable{"/a", "a", tricky}, R"({"kind":"unreadable","path":"/a","name":"a","message":)" + tricky_json + "}",
       "{\n  \"kind\": \"unreadable\",\n  \"path\": \"/a\",\n  \"name\": \"a\",\n  \"message\": " + tricky_json + "\n}"},
  });
  EXPECT_EQ(save_result_to_json(ChangedOnDisk{5}), R"({"kind":"changedOnDisk","diskModifiedMs":5})");
  EXPECT_EQ(reopen_result_to_json(ReopenNone{}), R"({"kind":"none"})");
}

// PushResult tags with state instead of kind. A stored push carries only the summary members,
// while a conflict carries the whole Draft and adds fountainSource last.
TEST(ResultsGolden, PushResultCarriesTheTextOnlyInAConflict) {
  // The summary has no logline, which writes as null; the draft sets one, so both forms of logline
  // are covered.
  const DraftSummary summary{"d", "t", std::nullopt, "s", "c", "u"};
  const Draft draft{"d", "t", "l", "s", "c", "u", "TEXT"};
  expect_golden<PushResult>({
      {PushStored{summary},
       R"({"state":"stored","draft":{"id":"d","title":"t","logline":null,"status":"s","createdAt":"c","updatedAt":"u"}})",
       "{\n  \"state\": \"stored\",\n  \"draft\": {\n    \"id\": \"d\",\n    \"title\": \"t\",\n    \"logline\": null,\n"
       "    \"status\": \"s\",\n    \"createdAt\": \"c\",\n    \"updatedAt\": \"u\"\n  }\n}"},
      {PushConflict{draft},
       R"({"state":"conflict","draft":{"id":"d","title":"t","logline":"l","status":"s","createdAt":"c",)"
       R"("updatedAt":"u","fountainSource":"TEXT"}})",
       "{\n  \"state\": \"conflict\",\n  \"draft\": {\n    \"id\": \"d\",\n    \"title\": \"t\",\n    \"logline\": \"l\",\n"
       "    \"status\": \"s\",\n    \"createdAt\": \"c\",\n    \"updatedAt\": \"u\",\n    \"fountainSource\": \"TEXT\"\n  }\n}"},
  });
  // The text key must not appear anywhere in a stored answer.
  EXPECT_EQ(push_result_to_json(PushStored{summary}).find("fountainSource"), std::string::npos);
}

// An absent email keeps its key and writes null; a present one writes a quoted string.
TEST(ResultsGolden, Account) {
  expect_golden<AccountStatus>({
      {{"u1", std::nullopt}, R"({"userId":"u1","email":null})", "{\n  \"userId\": \"u1\",\n  \"email\": null\n}"},
      {{"u1", "w@example.com"}, R"({"userId":"u1","email":"w@example.com"})",
       "{\n  \"userId\": \"u1\",\n  \"email\": \"w@example.com\"\n}"},
  });
  expect_golden<ConnectStart>({
      {{"ABCD-EFGH", "https://example.com/link", "https://example.com/link?code=ABCD-EFGH", true, 900, 5},
       R"({"userCode":"ABCD-EFGH","verificationUri":"https://example.com/link",)"
       R"("verificationUriComplete":"https://example.com/link?code=ABCD-EFGH","opened":true,"expiresIn":900,"interval":5})",
       "{\n  \"userCode\": \"ABCD-EFGH\",\n  \"verificationUri\": \"https://example.com/link\",\n"
       "  \"verificationUriComplete\": \"https://example.com/link?code=ABCD-EFGH\",\n  \"opened\": true,\n"
       "  \"expiresIn\": 900,\n  \"interval\": 5\n}"},
  });
  // Four of the five poll states have no members and write only state. Connected nests the
  // AccountStatus under account, one level deeper in the pretty layout.
  expect_golden<ConnectPoll>({
      {PollPending{}, R"({"state":"pending"})", "{\n  \"state\": \"pending\"\n}"},
      {PollSlowDown{}, R"({"state":"slowDown"})", "{\n  \"state\": \"slowDown\"\n}"},
      {PollConnected{{"u1", std::nullopt}}, R"({"state":"connected","account":{"userId":"u1","email":null}})",
       "{\n  \"state\": \"connected\",\n  \"account\": {\n    \"userId\": \"u1\",\n    \"email\": null\n  }\n}"},
      {PollDenied{}, R"({"state":"denied"})", "{\n  \"state\": \"denied\"\n}"},
      {PollExpired{}, R"({"state":"expired"})", "{\n  \"state\": \"expired\"\n}"},
  });
  EXPECT_EQ(account_status_to_json(AccountStatus{"u", "e"}), R"({"userId":"u","email":"e"})");
  EXPECT_EQ(connect_start_to_json(ConnectStart{"c", "v", "vc", false, 1, 2}),
            R"({"userCode":"c","verificationUri":"v","verificationUriComplete":"vc","opened":false,"expiresIn":1,"interval":2})");
  // An empty brace initialiser leaves email unset, so it still writes null.
  EXPECT_EQ(connect_poll_to_json(PollConnected{{"u", {}}}), R"({"state":"connected","account":{"userId":"u","email":null}})");
}

TEST(ResultsGolden, WholeAnswers) {
  // A vector keeps its given order, so /b comes before /a, unlike the map keys below.
  EXPECT_EQ(to_json(std::vector<RecentFile>{{"/b", "b"}, {"/a", "a"}}),
            R"([{"path":"/b","name":"b"},{"path":"/a","name":"a"}])");
  EXPECT_EQ(to_json(std::vector<RecentFile>{}), "[]");
  // std::map sorts keys by byte: "A" (0x41) comes before "b" (0x62), and the key whose first byte
  // is 0xC3 comes last.
  const std::map<std::string, std::vector<PairedFile>> paired = {
      {"b", {{"/x", "x", true}}}, {"A", {}}, {"\xC3\xA9", {{"/y", "y", false}, {"/z", "z", true}}}};
  EXPECT_EQ(to_json(paired), R"({"A":[],"b":[{"path":"/x","name":"x","exists":true}],)"
                             "\"\xC3\xA9\":"
                             R"([{"path":"/y","name":"y","exists":false},{"path":"/z","name":"z","exists":true}]})");
  // An empty map writes {}, and an empty optional writes a bare null with no object around it.
  EXPECT_EQ(to_json(std::map<std::string, std::vector<PairedFile>>{}), "{}");
  EXPECT_EQ(to_json(std::optional<OpenedFile>{}), "null");
  EXPECT_EQ(to_json(std::optional<SavedFile>{SavedFile{"p", "n", 1}}), R"({"path":"p","name":"n","modifiedMs":1})");
  // An optional number writes its bare digits; an optional string writes a quoted string.
  EXPECT_EQ(to_json(std::optional<std::uint64_t>{1700000000000}), "1700000000000");
  EXPECT_EQ(to_json(std::vector<std::string>{"/a", "/b"}), R"(["/a","/b"])");
  EXPECT_EQ(to_json(std::optional<std::string>{"a.pdf"}), R"("a.pdf")");
}

}  // namespace
}  // namespace qw::records
