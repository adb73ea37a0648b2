/*
 * Checks the command channel's body handling: which Content-Type values count as JSON, how
 * read_payload turns a body into JSON or raw bytes, the body size bound and its message, and how
 * show_log_command reports a log folder it cannot create. The describe helper reduces each read
 * result to one short string, so table rows can compare against it directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/channel.h"
#include "lib/shell_commands.h"
#include "lib/tests/fake_app.h"

namespace qw::shell {
namespace {

using testing::FakeApp;
using testing::RecordingResponder;

TEST(ContentType, JsonIsTheMediaTypeWhateverItsCaseAndParameters) {
  // Matching ignores case, surrounding whitespace and any parameters after the semicolon, so a
  // trailing tab or a charset parameter still counts as JSON.
  for (const char* json : {"application/json", "Application/JSON", "application/json; charset=utf-8",
                           " application/json ;charset=UTF-8", "APPLICATION/JSON\t"}) {
    EXPECT_TRUE(is_json_media_type(json)) << json;
  }
  // The media type itself must be exactly application/json. Longer names, structured suffixes,
  // other types, a space inside the type, or the text appearing only in a parameter value all
  // fail.
  for (const char* other : {"", "application/jsonx", "application/json-patch+json", "text/json", "application/octet-stream",
                            "text/plain;type=application/json", "application /json"}) {
    EXPECT_FALSE(is_json_media_type(other)) << other;
  }
}

// Gives "error <message>", "raw <bytes>", "text <value>" when the JSON has a string member named
// text, "object" for any other object, and "other JSON" for everything else.
std::string describe(const qw::Expected<Payload, std::string>& payload) {
  if (!payload) return "error " + payload.error();
  if (const auto* raw = std::get_if<RawBody>(&*payload)) return "raw " + raw->bytes;
  const records::JsonValue& value = std::get<records::JsonValue>(*payload);
  const records::JsonValue* text = value.find("text");
  if (text != nullptr && text->as_string() != nullptr) return "text " + *text->as_string();
  return value.as_object() != nullptr ? "object" : "other JSON";
}

// An empty JSON body reads as an empty object, and an escaped lone surrogate becomes U+FFFD while
// an escaped pair decodes. A trailing comma or invalid UTF-8 bytes fail the whole body, and any
// non-JSON type keeps the bytes raw. The replacement-character literal is split before b so that b
// is not read as another hex digit of the escape.
TEST(RequestBody, ReadAsJsonOnlyForJsonAndWithLoneSurrogatesReplaced) {
  const struct {
    const char* type;
    std::string body;
    std::string read;
  } cases[] = {
      {"application/json", "", "object"},
      {"application/JSON; charset=utf-8", R"({"text":"a\ud800b"})", "text a\xEF\xBF\xBD" "b"},
      {"application/json", R"({"text":"\ud83c\udfac"})", "text \xF0\x9F\x8E\xAC"},
      {"application/json", R"({"text":"x",})", "error The request's body is not JSON."},
      {"application/json", "{\"text\":\"\xED\xA0\x80\"}", "error The request's body is not JSON."},
      {"text/plain", R"({"text":"x"})", R"(raw {"text":"x"})"},
      {"", "\x01\x02", "raw \x01\x02"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(read_payload(c.type, c.body)), c.read) << c.type << " " << c.body;
}

TEST(RequestBody, TheBoundHoldsTheLargestScriptJsonEscaped) {
  constexpr std::size_t largest_script = std::size_t{16} << 20;
  EXPECT_GE(kMaxBodyBytes, 6 * largest_script);
  EXPECT_EQ(body_too_large_error(), "The request's body is larger than the 97 MiB the command channel takes.");
}

TEST(ShowLog, AFolderThatCannotBeMadeTellsTheWriterWhereTheLogIs) {
  // mkdtemp replaces the X's in place, so pattern then holds the created folder's path.
  char pattern[] = "/tmp/qw-show-log-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  // A plain file stands where the log folder's parent should be, so creating the folder has to
  // fail.
  std::ofstream(root / "not-a-folder") << "x";
  FakeApp app;
  app.logs = root / "not-a-folder" / "logs";

  auto responder = std::make_shared<RecordingResponder>();
  std::any args;
  const IpcRequest request{"show_log"};
  CommandCall call{request, args, app, responder};
  EXPECT_FALSE(show_log_command(call, NoArgs{}));
  // The writer reads a sentence of the program's own and the folder to copy; the system's words
  // are the page's answer, which only logs them.
  ASSERT_EQ(app.told.size(), 1u);
  EXPECT_EQ(app.told[0].text, "The log could not be opened in a file manager. Its files are in this folder:");
  EXPECT_EQ(app.told[0].copyable, app.logs.string());
  EXPECT_FALSE(responder->ok);
  // Repeating the same failing create_directories yields the system's own error text, so the
  // expectation does not hard-code a platform message.
  std::error_code not_a_folder;
  std::filesystem::create_directories(app.logs, not_a_folder);
  EXPECT_EQ(responder->json, json_string(not_a_folder.message()));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qw::shell
