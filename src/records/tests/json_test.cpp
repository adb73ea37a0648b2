// The JSON parser, the two writers and the value readers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/json_reader.h"
#include "records/json_value.h"
#include "records/json_writer.h"

namespace qw::records {
namespace {

using namespace std::string_literals;

// Maps a parse to one comparable text: the error message on failure, or the marker "(parsed)",
// which no expected error equals.
std::string parse_error(std::string_view text) {
  auto parsed = parse_json(text);
  return parsed ? "(parsed)" : parsed.error();
}

// The kind of number comes from its text and range. A plain integer up to 18446744073709551615 is
// unsigned and a negative one down to INT64_MIN is negative. Anything with a fraction or exponent,
// -0, or one past either limit (2^64, -2^63-1) becomes floating point.
TEST(JsonParse, ValuesKeepTheirKindOfNumber) {
  auto parsed = parse_json(R"( [0, 18446744073709551615, 18446744073709551616, -1, -0, 5.0, 1e2, -9223372036854775808,
                              -9223372036854775809] )");
  ASSERT_TRUE(parsed) << parsed.error();
  const JsonArray& a = *parsed->as_array();
  EXPECT_EQ(*a[0].as_unsigned(), 0u);
  EXPECT_EQ(*a[1].as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(*a[2].as_float(), 18446744073709551616.0);
  EXPECT_EQ(*a[3].as_negative(), -1);
  // -0 must stay floating point so its sign survives; the pointer is checked before the
  // dereference on the next line.
  ASSERT_NE(a[4].as_float(), nullptr);
  EXPECT_TRUE(std::signbit(*a[4].as_float()));
  // 5.0 and 1e2 are floating point although their values are whole.
  EXPECT_EQ(*a[5].as_float(), 5.0);
  EXPECT_EQ(*a[6].as_float(), 100.0);
  EXPECT_EQ(*a[7].as_negative(), INT64_MIN);
  EXPECT_NE(a[8].as_float(), nullptr);
}

TEST(JsonParse, StringsDecodeEscapesAndKeepNul) {
  auto parsed = parse_json(R"("a\"\\\/\b\f\n\r\t\u0000\u00e9\ud83c\udfac")");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed->as_string(), "a\"\\/\b\f\n\r\t\0\xC3\xA9\xF0\x9F\x8E\xAC"s);
  // Raw multi-byte UTF-8 in a string is kept byte for byte.
  auto raw = parse_json("\"caf\xC3\xA9 \xF0\x9F\x8E\xAC\"");
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(*raw->as_string(), "caf\xC3\xA9 \xF0\x9F\x8E\xAC");
}

TEST(JsonParse, RepeatedKeyKeepsTheLaterValueAtTheFirstPlace) {
  // By default a repeated key leaves one member, at the place where the key first appeared,
  // holding the later value.
  auto parsed = parse_json(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(parsed);
  const JsonObject& members = *parsed->as_object();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].key, "a");
  EXPECT_EQ(*members[0].value.as_unsigned(), 3u);
  EXPECT_EQ(members[1].key, "b");

  // keep_all keeps every member, repeats included.
  auto kept = parse_json(R"({"a":1,"b":2,"a":3})", RepeatedKeys::keep_all);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->as_object()->size(), 3u);
}

TEST(JsonParse, RejectsWhatIsNotOneStrictJsonValue) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Messages name the problem, then a 1-based line and column. At the end of input the column is
  // one past the last character, so "   " gives column 4; otherwise it points at or next to the
  // offending character. A byte-order mark, comments, a leading plus, a leading zero and raw
  // control characters are rejected. So is UTF-8 that is overlong, encodes a surrogate or lies
  // above U+10FFFF.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"   ", "EOF while parsing a value at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // byte-order mark
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[", "EOF while parsing a value at line 1 column 2"},
      {"[1", "EOF while parsing a list at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"nulL", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 6"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\"", "invalid UTF-8 in a string at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in a string at line 1 column 2"},        // overlong "/"
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string at line 1 column 2"},    // surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in a string at line 1 column 2"},  // above U+10FFFF
      {"[1, // note\n2]", "expected value at line 1 column 5"},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
  };
  // The input is streamed after a failure so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
  // 128 nested arrays parse while 129 fail at the 129th bracket, so the nesting limit is 128.
  EXPECT_EQ(parse_error(std::string(128, '[') + std::string(128, ']')), "(parsed)");
  // An exponent too small is accepted, unlike 1e400, which is out of range.
  EXPECT_EQ(parse_error("1e-400"), "(parsed)");
}

TEST(JsonParser, LoneSurrogateEscapesBecomeTheReplacementCharacterWhenAsked) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string json;
    std::string text;  // the string read, or the error
  } cases[] = {
      {R"("\ud800")", fffd},
      {R"("\udc00")", fffd},
      {R"("a\ud800b")", "a" + fffd + "b"},
      {R"("\ud800\ud800\udc00")", fffd + "\xF0\x90\x80\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800\u0041\n")", fffd + "A\n"},
      {R"("\udbff")", fffd},
      {R"("\ud800\u12g4")", "invalid escape at line 1 column 12"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(c.json, RepeatedKeys::later_wins, LoneSurrogates::replace);
    // Folds the three outcomes into one text: the string read, a marker when the value is not a
    // string, or the error.
    const std::string read = parsed ? (parsed->as_string() ? *parsed->as_string() : "(not a string)") : parsed.error();
    EXPECT_EQ(read, c.text) << c.json;
  }
}

TEST(JsonWriter, EscapesExactlyTheControlCharactersQuoteAndBackslash) {
  std::string all;
  for (int c = 0; c < 0x20; ++c) all += static_cast<char>(c);
  EXPECT_EQ(text_to_json(all),
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")");
  // Besides the controls, only the quote and backslash are escaped; the slash, DEL, non-ASCII
  // UTF-8 and <, >, & and ' are written raw.
  EXPECT_EQ(text_to_json("\"\\/ \x7F caf\xC3\xA9 \xF0\x9F\x8E\xAC <>&'"),
            "\"\\\"\\\\/ \x7F caf\xC3\xA9 \xF0\x9F\x8E\xAC <>&'\"");
}

TEST(JsonWriter, ReplacesBytesThatAreNotUtf8) {
  // A lone 0xFF and a 0xC3 cut off at the end each become U+FFFD, so the output stays valid UTF-8.
  // The literal is split so the hex escape does not swallow the b.
  EXPECT_EQ(text_to_json("a\xFF" "b\xC3"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
  // UTF-8 bytes that encode a surrogate are replaced too, so the strict parser accepts the result.
  EXPECT_TRUE(parse_json(text_to_json("\xED\xA0\x80")));
}

TEST(JsonWriter, LaysOutCompactAndPretty) {
  // std::map orders keys bytewise, so "A" (0x41) precedes "b" (0x62) and the key starting with
  // 0xC3 comes last.
  const std::map<std::string, std::vector<std::string>> nested = {
      {"b", {"x", "y"}}, {"A", {}}, {"\xC3\xA9", {"z"}}};
  EXPECT_EQ(to_json(nested), R"({"A":[],"b":["x","y"],"é":["z"]})");
  // The pretty layout indents two spaces per level, puts ": " after a key and breaks the line
  // after each element. An empty container stays "[]" or "{}" on one line.
  EXPECT_EQ(to_json(nested, Layout::pretty),
            "{\n  \"A\": [],\n  \"b\": [\n    \"x\",\n    \"y\"\n  ],\n  \"\xC3\xA9\": [\n    \"z\"\n  ]\n}");
  EXPECT_EQ(to_json(std::map<std::string, bool>{}, Layout::pretty), "{}");
  EXPECT_EQ(to_json(std::vector<std::uint64_t>{}, Layout::pretty), "[]");
  // An empty optional writes null; a full one writes its value, and the u64 maximum keeps all its
  // digits.
  EXPECT_EQ(to_json(std::optional<std::uint64_t>{}), "null");
  EXPECT_EQ(to_json(std::optional<std::uint64_t>{18446744073709551615u}), "18446744073709551615");
}

TEST(JsonWriter, WritesParsedValuesBack) {
  // Writing a parsed value compactly gives its bytes back: null, booleans, unsigned, negative and
  // floating numbers keep their kind, and 1e300 comes back as 1e300.
  const std::string text = R"({"a":[null,true,false,0,-5,2.5,1e300,"x"],"b":{}})";
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(to_json(*parsed), text);
}

// float_text writes the shortest text that reads back as the same double and adds ".0" to a whole
// value in fixed notation, so the text parses as floating point again. In these cases
// 12340000000.0 and 0.0001234 stay fixed while 1e16 and 1.5e-7 take an exponent written with no
// plus sign or leading zeros.
TEST(FloatText, IsShortestWithAFractionOrExponent) {
  EXPECT_EQ(float_text(5.0), "5.0");
  EXPECT_EQ(float_text(-0.0), "-0.0");
  EXPECT_EQ(float_text(0.1), "0.1");
  // 2^64 needs seventeen significant digits to read back as the same double.
  EXPECT_EQ(float_text(18446744073709551616.0), "1.8446744073709552e19");
  EXPECT_EQ(float_text(1e16), "1e16");
  EXPECT_EQ(float_text(1234e7), "12340000000.0");
  EXPECT_EQ(float_text(0.0001234), "0.0001234");
  EXPECT_EQ(float_text(1.5e-7), "1.5e-7");
  EXPECT_EQ(float_text(1e300), "1e300");
}

// Each case pairs a JSON text with one typed reader. The result is "=" and the value read, or the
// reader's message. The message names the kind found, shows the value in backticks or quotes, and
// names the type expected.
TEST(ValueReader, ReadsOrNamesWhatItFound) {
  struct Case {
    std::string json;
    std::string (*read)(const JsonValue&);
    std::string expected;  // the value as read, or the message
  };
  // The lambdas capture nothing, so they convert to the function pointer that Case::read holds.
  auto text = [](const JsonValue& v) {
    auto r = from_value<std::string>(v);
    return r ? "=" + *r : r.error();
  };
  auto u64 = [](const JsonValue& v) {
    auto r = from_value<std::uint64_t>(v);
    return r ? "=" + std::to_string(*r) : r.error();
  };
  auto u32 = [](const JsonValue& v) {
    auto r = from_value<std::uint32_t>(v);
    return r ? "=" + std::to_string(*r) : r.error();
  };
  auto flag = [](const JsonValue& v) {
    auto r = from_value<bool>(v);
    return r ? (*r ? "=true"s : "=false"s) : r.error();
  };
  auto optional_text = [](const JsonValue& v) {
    auto r = from_value<std::optional<std::string>>(v);
    return r ? (*r ? "=" + **r : "=(empty)"s) : r.error();
  };
  auto list = [](const JsonValue& v) {
    auto r = from_value<std::vector<std::string>>(v);
    return r ? "=" + std::to_string(r->size()) : r.error();
  };
  auto map = [](const JsonValue& v) {
    auto r = from_value<std::map<std::string, std::uint64_t>>(v);
    return r ? "=" + std::to_string(r->size()) : r.error();
  };
  const std::vector<Case> cases = {
      {R"("a\u0000b")", text, "=a"s + '\0' + "b"},
      {"5", text, "invalid type: integer `5`, expected a string"},
      {"-5", text, "invalid type: integer `-5`, expected a string"},
      {"null", text, "invalid type: null, expected a string"},
      {"true", text, "invalid type: boolean `true`, expected a string"},
      {"[]", text, "invalid type: sequence, expected a string"},
      {"{}", text, "invalid type: map, expected a string"},
      {"18446744073709551615", u64, "=18446744073709551615"},
      {"18446744073709551616", u64, "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"5.0", u64, "invalid type: floating point `5.0`, expected u64"},
      {"5e0", u64, "invalid type: floating point `5.0`, expected u64"},
      {"-1", u64, "invalid value: integer `-1`, expected u64"},
      {"-0", u64, "invalid type: floating point `-0.0`, expected u64"},
      {R"("5")", u64, "invalid type: string \"5\", expected u64"},
      {"4294967295", u32, "=4294967295"},
      {"4294967296", u32, "invalid value: integer `4294967296`, expected u32"},
      {"-1", u32, "invalid value: integer `-1`, expected u32"},
      {"false", flag, "=false"},
      {R"("true")", flag, "invalid type: string \"true\", expected a boolean"},
      {"1", flag, "invalid type: integer `1`, expected a boolean"},
      {"null", optional_text, "=(empty)"},
      {R"("x")", optional_text, "=x"},
      {"1", optional_text, "invalid type: integer `1`, expected a string"},
      {R"(["a","b"])", list, "=2"},
      {R"(["a",1])", list, "invalid type: integer `1`, expected a string"},
      {R"("a")", list, "invalid type: string \"a\", expected a sequence"},
      {R"({"a":1,"b":2,"a":3})", map, "=2"},
      {"[]", map, "invalid type: sequence, expected a map"},
      {R"("q\"\\\n\u0001")", flag, R"(invalid type: string "q\"\\\n\u{1}", expected a boolean)"},
  };
  // Every input here must be valid JSON, so a parse failure stops the test instead of being
  // compared.
  for (const Case& c : cases) {
    auto parsed = parse_json(c.json);
    ASSERT_TRUE(parsed) << c.json;
    EXPECT_EQ(c.read(*parsed), c.expected) << c.json;
  }
}

// Even when parsing keeps both members of a repeated key, reading them into a std::map leaves the
// later value.
TEST(ValueReader, MapKeepsTheLaterOfRepeatedKeysEvenWhenBothAreKept) {
  auto parsed = parse_json(R"({"a":1,"a":3})", RepeatedKeys::keep_all);
  ASSERT_TRUE(parsed);
  auto map = from_value<std::map<std::string, std::uint64_t>>(*parsed);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->at("a"), 3u);
}

}  // namespace
}  // namespace qw::records
