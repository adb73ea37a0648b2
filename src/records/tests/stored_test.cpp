// The stored records: exact bytes in both layouts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/stored.h"
#include "golden.h"

namespace qw::records {
namespace {

using namespace std::string_literals;
using golden::expect_golden;
using golden::tricky;
using golden::tricky_json;

// A 64-character syncedHash passes through unchanged. The second case is a default FileLink: every
// member is empty and is still written as "", so no key is left out.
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
  // file_link_to_json gives the same bytes as the generic writer in the compact layout.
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
  // Both maps are filled out of order. As std::map they come back sorted by byte: A, then b, then
  // the key starting with 0xC3, in links and paths alike.
  LinkFile full;
  full.version = 1;
  full.links = {{"b", link}, {"A", link}, {"\xC3\xA9", link}};
  full.paths = {{"b", "/home/w/b.fountain"}, {"A", "/A.fountain"}};
  // A default LinkFile writes version 0 and both maps as {}, even in the pretty layout.
  expect_golden<LinkFile>({
      {{}, R"({"version":0,"links":{},"paths":{}})", "{\n  \"version\": 0,\n  \"links\": {},\n  \"paths\": {}\n}"},
      {full,
       R"({"version":1,"links":{"A":)" + link_compact + R"(,"b":)" + link_compact + ",\"\xC3\xA9\":" +
           link_compact + R"(},"paths":{"A":"/A.fountain","b":"/home/w/b.fountain"}})",
       "{\n  \"version\": 1,\n  \"links\": {\n    \"A\": " + link_pretty + ",\n    \"b\": " + link_pretty +
           ",\n    \"\xC3\xA9\": " + link_pretty +
           "\n  },\n  \"paths\": {\n    \"A\": \"/A.fountain\",\n    \"b\": \"/home/w/b.fountain\"\n  }\n}"},
  });
  // Unlike file_link_to_json, link_file_to_json gives the pretty layout.
  EXPECT_EQ(link_file_to_json(LinkFile{}), "{\n  \"version\": 0,\n  \"links\": {},\n  \"paths\": {}\n}");
}

// Paths are written in the order given, not sorted, and an empty list writes [].
TEST(StoredGolden, RecentFiles) {
  expect_golden<RecentFiles>({
      {{}, R"({"paths":[]})", "{\n  \"paths\": []\n}"},
      {{{"/home/w/b.fountain", tricky}},
       R"({"paths":["/home/w/b.fountain",)" + tricky_json + "]}",
       "{\n  \"paths\": [\n    \"/home/w/b.fountain\",\n    " + tricky_json + "\n  ]\n}"},
  });
  // recent_files_to_json also gives the pretty layout, with each path four spaces in.
  EXPECT_EQ(recent_files_to_json(RecentFiles{{"/a"}}), "{\n  \"paths\": [\n    \"/a\"\n  ]\n}");
}

// Paths that are not well-formed UTF-8 are dropped from the output instead of failing the write.
// By the rules of utf8::sequence_length, 0xFF is no lead byte at all. The pair 0xED 0xA0 is also
// rejected, because 0xA0 falls outside the 0x80 to 0x9F range allowed after 0xED.
TEST(StoredGolden, RecentFilesLeavesOutPathsThatAreNotUtf8) {
  const RecentFiles recent{{"/good/one.fountain", "/bad/\xFF\xFE.fountain", "/bad/\xED\xA0\x80.txt",
                            "/good/caf\xC3\xA9.fountain"}};
  EXPECT_EQ(recent_files_to_json(recent),
            "{\n  \"paths\": [\n    \"/good/one.fountain\",\n    \"/good/caf\xC3\xA9.fountain\"\n  ]\n}");
  // A lone lead byte 0xC3 is a sequence cut short, so the only path is dropped and the list writes
  // empty.
  EXPECT_EQ(recent_files_to_json(RecentFiles{{"\xC3"}}), "{\n  \"paths\": []\n}");
  // Reading the written text back gives only the two kept paths, in their original order.
  auto reread = recent_files_from_json(recent_files_to_json(recent));
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->paths, (std::vector<std::string>{"/good/one.fountain", "/good/caf\xC3\xA9.fountain"}));
}

// Absent optionals keep their keys and write null. The second case writes baseModifiedMs at the
// largest 64-bit unsigned value as bare digits, and keeps a savedAtMs of 0.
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

// The last-script record is the type named Record; its default has no path and writes null.
TEST(StoredGolden, LastScript) {
  expect_golden<Record>({
      {{}, R"({"path":null})", "{\n  \"path\": null\n}"},
      {{tricky}, R"({"path":)" + tricky_json + "}", "{\n  \"path\": " + tricky_json + "\n}"},
  });
  EXPECT_EQ(last_script_to_json(Record{}), R"({"path":null})");
}

// StoredKey uses the snake_case key api_key, unlike the camelCase keys elsewhere, and nests its
// AccountUser under user.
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
  // stored_key_to_json and account_user_to_json both give the compact layout.
  EXPECT_EQ(stored_key_to_json(StoredKey{"k", {"u", {}}, true}),
            R"({"api_key":"k","user":{"id":"u","email":null},"confirmed":true})");
  EXPECT_EQ(account_user_to_json(AccountUser{"u", "e"}), R"({"id":"u","email":"e"})");
}

}  // namespace
}  // namespace qw::records
