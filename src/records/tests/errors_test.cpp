// The error objects of the sync_ and account_ commands and the plain-text error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "records/errors.h"

namespace qw::records {
namespace {

using golden::expect_golden;

// Each row builds a SyncError from kind, message, then optionally the minimum version, the retry
// delay in seconds and the reference. It pairs the error with its exact compact and pretty bytes.
// Only updateRequired writes minVersion and only throttled writes retryAfter. The server kind
// always writes reference, as null when the reference is empty.
TEST(ErrorsGolden, SyncErrorEveryKind) {
  using K = SyncError::Kind;
  // The last row shows that the pretty layout escapes a quote, line feed and tab in the message
  // exactly as the compact one does. The doubled backslashes belong to the C++ literal, not to the
  // output.
  expect_golden<SyncError>({
      {{K::not_connected, "Connect first."}, R"({"kind":"notConnected","message":"Connect first."})",
       "{\n  \"kind\": \"notConnected\",\n  \"message\": \"Connect first.\"\n}"},
      {{K::offline, "Can't reach Quorvallen."}, R"({"kind":"offline","message":"Can't reach Quorvallen."})",
       "{\n  \"kind\": \"offline\",\n  \"message\": \"Can't reach Quorvallen.\"\n}"},
      {{K::missing, "m"}, R"({"kind":"missing","message":"m"})", "{\n  \"kind\": \"missing\",\n  \"message\": \"m\"\n}"},
      {{K::update_required, "m", "0.3.0"}, R"({"kind":"updateRequired","message":"m","minVersion":"0.3.0"})",
       "{\n  \"kind\": \"updateRequired\",\n  \"message\": \"m\",\n  \"minVersion\": \"0.3.0\"\n}"},
      {{K::too_large, "m"}, R"({"kind":"tooLarge","message":"m"})", "{\n  \"kind\": \"tooLarge\",\n  \"message\": \"m\"\n}"},
      {{K::throttled, "m", "", 60}, R"({"kind":"throttled","message":"m","retryAfter":60})",
       "{\n  \"kind\": \"throttled\",\n  \"message\": \"m\",\n  \"retryAfter\": 60\n}"},
      {{K::server, "m"}, R"({"kind":"server","message":"m","reference":null})",
       "{\n  \"kind\": \"server\",\n  \"message\": \"m\",\n  \"reference\": null\n}"},
      {{K::server, "m", "", 0, "REF-1"}, R"({"kind":"server","message":"m","reference":"REF-1"})",
       "{\n  \"kind\": \"server\",\n  \"message\": \"m\",\n  \"reference\": \"REF-1\"\n}"},
      {{K::storage, "m"}, R"({"kind":"storage","message":"m"})", "{\n  \"kind\": \"storage\",\n  \"message\": \"m\"\n}"},
      {{K::keychain, "m"}, R"({"kind":"keychain","message":"m"})", "{\n  \"kind\": \"keychain\",\n  \"message\": \"m\"\n}"},
      // Extras of other kinds are never written.
      {{K::offline, "m", "9", 9, "R"}, R"({"kind":"offline","message":"m"})",
       "{\n  \"kind\": \"offline\",\n  \"message\": \"m\"\n}"},
      {{K::server, "Say \"no\"\nthen\tstop"}, R"({"kind":"server","message":"Say \"no\"\nthen\tstop","reference":null})",
       "{\n  \"kind\": \"server\",\n  \"message\": \"Say \\\"no\\\"\\nthen\\tstop\",\n  \"reference\": null\n}"},
  });
  // The named writer for sync errors gives the same bytes as the table's compact row for this
  // record.
  EXPECT_EQ(sync_error_to_json(SyncError{K::throttled, "m", "", 60}), R"({"kind":"throttled","message":"m","retryAfter":60})");
}

// AccountError takes kind, message, retry delay and reference, with no minimum version. The
// cancelled row passes a delay and a reference to show that this kind drops them.
TEST(ErrorsGolden, AccountErrorEveryKind) {
  using K = AccountError::Kind;
  expect_golden<AccountError>({
      {{K::throttled, "m", 30}, R"({"kind":"throttled","message":"m","retryAfter":30})",
       "{\n  \"kind\": \"throttled\",\n  \"message\": \"m\",\n  \"retryAfter\": 30\n}"},
      {{K::offline, "m"}, R"({"kind":"offline","message":"m"})", "{\n  \"kind\": \"offline\",\n  \"message\": \"m\"\n}"},
      {{K::server, "m"}, R"({"kind":"server","message":"m","reference":null})",
       "{\n  \"kind\": \"server\",\n  \"message\": \"m\",\n  \"reference\": null\n}"},
      {{K::keychain, "m"}, R"({"kind":"keychain","message":"m"})", "{\n  \"kind\": \"keychain\",\n  \"message\": \"m\"\n}"},
      {{K::browser, "m"}, R"({"kind":"browser","message":"m"})", "{\n  \"kind\": \"browser\",\n  \"message\": \"m\"\n}"},
      {{K::cancelled, "m", 5, "R"}, R"({"kind":"cancelled","message":"m"})",
       "{\n  \"kind\": \"cancelled\",\n  \"message\": \"m\"\n}"},
  });
  // A non-empty reference is written as a string, where the server row above writes null.
  EXPECT_EQ(account_error_to_json(AccountError{K::server, "m", 0, "x"}), R"({"kind":"server","message":"m","reference":"x"})");
}

TEST(ErrorsGolden, PlainTextErrorIsABareString) {
  // A plain message is written as one bare JSON string, not as an object with a kind.
  EXPECT_EQ(text_to_json("Choose where to save this script first."), R"("Choose where to save this script first.")");
  EXPECT_EQ(text_to_json("invalid args `request` for command `sync_push`: missing field `id`"),
            R"("invalid args `request` for command `sync_push`: missing field `id`")");
  // Multi-byte UTF-8 passes through raw and only the ASCII quote is escaped. The literal is split
  // after the hex escape because a C++ hex escape would otherwise swallow the following hex digit
  // a.
  EXPECT_EQ(text_to_json("Couldn\xE2\x80\x99t open \xE2\x80\x9C" "a\"b\xE2\x80\x9D."),
            "\"Couldn\xE2\x80\x99t open \xE2\x80\x9C" "a\\\"b\xE2\x80\x9D.\"");
}

}  // namespace
}  // namespace qw::records
