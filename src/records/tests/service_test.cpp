// The service's records as the page receives them: camelCase keys, every key written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "records/service.h"

namespace qw::records {
namespace {

using golden::expect_golden;
using golden::tricky;
using golden::tricky_json;

// Dates travel as plain strings and come back unchanged, and a null logline keeps its key. The
// newline at the end of fountainSource comes out as the two characters backslash and n in both
// layouts: the raw string holds them literally, and the pretty string spells them \\n.
TEST(ServiceGolden, Draft) {
  expect_golden<Draft>({
      {{"d1", tricky, std::nullopt, "active", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", "INT. HOUSE\n"},
       R"({"id":"d1","title":)" + tricky_json +
           R"(,"logline":null,"status":"active","createdAt":"2024-01-01T00:00:00Z",)"
           R"("updatedAt":"2024-02-01T00:00:00Z","fountainSource":"INT. HOUSE\n"})",
       "{\n  \"id\": \"d1\",\n  \"title\": " + tricky_json +
           ",\n  \"logline\": null,\n  \"status\": \"active\",\n  \"createdAt\": \"2024-01-01T00:00:00Z\",\n"
           "  \"updatedAt\": \"2024-02-01T00:00:00Z\",\n  \"fountainSource\": \"INT. HOUSE\\n\"\n}"},
      {{"d", "t", "A heist.", "s", "c", "u", ""},
       R"({"id":"d","title":"t","logline":"A heist.","status":"s","createdAt":"c","updatedAt":"u","fountainSource":""})",
       "{\n  \"id\": \"d\",\n  \"title\": \"t\",\n  \"logline\": \"A heist.\",\n  \"status\": \"s\",\n"
       "  \"createdAt\": \"c\",\n  \"updatedAt\": \"u\",\n  \"fountainSource\": \"\"\n}"},
  });
  // In the second case above, an empty fountainSource writes as "" rather than being dropped.
  // Here, an empty brace initialiser for logline writes null, and the named writer gives the
  // compact layout.
  EXPECT_EQ(draft_to_json(Draft{"d", "t", {}, "s", "c", "u", "f"}),
            R"({"id":"d","title":"t","logline":null,"status":"s","createdAt":"c","updatedAt":"u","fountainSource":"f"})");
}

// A DraftSummary has the Draft members without fountainSource.
TEST(ServiceGolden, DraftSummaryAndTheirList) {
  expect_golden<DraftSummary>({
      {{"d", "t", std::nullopt, "s", "c", "u"},
       R"({"id":"d","title":"t","logline":null,"status":"s","createdAt":"c","updatedAt":"u"})",
       "{\n  \"id\": \"d\",\n  \"title\": \"t\",\n  \"logline\": null,\n  \"status\": \"s\",\n"
       "  \"createdAt\": \"c\",\n  \"updatedAt\": \"u\"\n}"},
  });
  // An empty list writes [] in both layouts, with no line break inside. A non-empty list keeps its
  // given order, b before a; in the pretty layout each object sits two spaces in and its members
  // four.
  expect_golden<std::vector<DraftSummary>>({
      {{}, "[]", "[]"},
      {{{"b", "t", "l", "s", "c", "u"}, {"a", "t", std::nullopt, "s", "c", "u"}},
       R"([{"id":"b","title":"t","logline":"l","status":"s","createdAt":"c","updatedAt":"u"},)"
       R"({"id":"a","title":"t","logline":null,"status":"s","createdAt":"c","updatedAt":"u"}])",
       "[\n  {\n    \"id\": \"b\",\n    \"title\": \"t\",\n    \"logline\": \"l\",\n    \"status\": \"s\",\n"
       "    \"createdAt\": \"c\",\n    \"updatedAt\": \"u\"\n  },\n  {\n    \"id\": \"a\",\n    \"title\": \"t\",\n"
       "    \"logline\": null,\n    \"status\": \"s\",\n    \"createdAt\": \"c\",\n    \"updatedAt\": \"u\"\n  }\n]"},
  });
  EXPECT_EQ(draft_summary_to_json(DraftSummary{"d", "t", {}, "s", "c", "u"}),
            R"({"id":"d","title":"t","logline":null,"status":"s","createdAt":"c","updatedAt":"u"})");
}

// Nested inside SessionState under lock, a SessionLock's members move from two to four spaces in
// the pretty layout; each SessionOther inside others goes to six.
TEST(ServiceGolden, Sessions) {
  expect_golden<SessionLock>({
      {{true, tricky, "desktop", "2024-03-01T10:00:00Z"},
       R"({"mine":true,"label":)" + tricky_json + R"(,"kind":"desktop","expiresAt":"2024-03-01T10:00:00Z"})",
       "{\n  \"mine\": true,\n  \"label\": " + tricky_json +
           ",\n  \"kind\": \"desktop\",\n  \"expiresAt\": \"2024-03-01T10:00:00Z\"\n}"},
  });
  expect_golden<SessionOther>({
      {{"web", "Browser", "2024-03-01T09:59:00Z"},
       R"({"kind":"web","label":"Browser","lastSeenAt":"2024-03-01T09:59:00Z"})",
       "{\n  \"kind\": \"web\",\n  \"label\": \"Browser\",\n  \"lastSeenAt\": \"2024-03-01T09:59:00Z\"\n}"},
  });
  // With no lock and no others, lock writes null and others writes [] even in the pretty layout.
  // updatedAt is still written.
  expect_golden<SessionState>({
      {{std::nullopt, {}, "u"}, R"({"lock":null,"others":[],"updatedAt":"u"})",
       "{\n  \"lock\": null,\n  \"others\": [],\n  \"updatedAt\": \"u\"\n}"},
      {{SessionLock{false, "L", "k", "e"}, {{"k1", "l1", "s1"}, {"k2", "l2", "s2"}}, "u"},
       R"({"lock":{"mine":false,"label":"L","kind":"k","expiresAt":"e"},"others":[)"
       R"({"kind":"k1","label":"l1","lastSeenAt":"s1"},{"kind":"k2","label":"l2","lastSeenAt":"s2"}],"updatedAt":"u"})",
       "{\n  \"lock\": {\n    \"mine\": false,\n    \"label\": \"L\",\n    \"kind\": \"k\",\n    \"expiresAt\": \"e\"\n  },\n"
       "  \"others\": [\n    {\n      \"kind\": \"k1\",\n      \"label\": \"l1\",\n      \"lastSeenAt\": \"s1\"\n    },\n"
       "    {\n      \"kind\": \"k2\",\n      \"label\": \"l2\",\n      \"lastSeenAt\": \"s2\"\n    }\n  ],\n"
       "  \"updatedAt\": \"u\"\n}"},
  });
  // The named writers give the compact layout, and an empty brace initialiser for the lock yields
  // null.
  EXPECT_EQ(session_state_to_json(SessionState{{}, {}, "u"}), R"({"lock":null,"others":[],"updatedAt":"u"})");
  EXPECT_EQ(session_lock_to_json(SessionLock{true, "l", "k", "e"}),
            R"({"mine":true,"label":"l","kind":"k","expiresAt":"e"})");
  EXPECT_EQ(session_other_to_json(SessionOther{"k", "l", "s"}), R"({"kind":"k","label":"l","lastSeenAt":"s"})");
}

}  // namespace
}  // namespace qw::records
