/*
 * Parses JSON text into a JsonValue tree by recursive descent, and holds JsonValue's out-of-line
 * members and a UTF-8 check. parse_json builds a Parser over the text with two policies, one for
 * repeated keys and one for lone surrogate escapes; the defaults are that later keys win and lone
 * surrogates are refused. document() reads one value and refuses anything but white space after
 * it. Parser shares a single cursor pos_ and one error_ across all its steps. Each failing step
 * returns false through fail(), which writes the message with a line and column, and callers pass
 * that false up without touching error_. Integers that fit 64 bits are stored as unsigned or
 * negative integers, and every other number is stored as a float.
 */
#include "records/json_value.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>

#include "common/hex.h"
#include "records/utf8.h"

namespace qw::records {

// Non-negative values go into the unsigned alternative, as parsed numbers do, so as_negative only
// ever holds values below zero and 5 equals 5 however it was made.
JsonValue::JsonValue(std::int64_t value) {
  if (value >= 0) {
    data_ = static_cast<std::uint64_t>(value);
  } else {
    data_ = value;
  }
}

JsonValue::JsonValue(JsonArray value) : data_(std::move(value)) {}
JsonValue::JsonValue(JsonObject value) : data_(std::move(value)) {}

// Scans the members in order and returns the first match. Once merge_repeated_keys has run the
// keys are unique; without it, the earliest duplicate is found.
const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* object = as_object();
  if (object == nullptr) return nullptr;
  for (const JsonMember& member : *object) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// Variant equality: both must hold the same alternative with equal contents, and object members
// are compared in their order.
bool JsonValue::operator==(const JsonValue& other) const { return data_ == other.data_; }

// ASCII bytes are stepped over one at a time; any other byte must start a sequence that
// utf8::sequence_length accepts, and a length of 0 marks the text invalid.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8::sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {

// Deep enough for any record; shallow enough that hostile input cannot exhaust the stack.
constexpr int max_depth = 128;

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keeps one member per key: the first place, the last value.
void merge_repeated_keys(JsonObject& members) {
  if (members.size() < 2) return;
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
  std::vector<bool> dropped(members.size(), false);
  bool any = false;
  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run + 1;
    while (end < order.size() && members[order[end]].key == members[order[run]].key) ++end;
    if (end - run > 1) {
      members[order[run]].value = std::move(members[order[end - 1]].value);
      for (std::size_t k = run + 1; k < end; ++k) dropped[order[k]] = true;
      any = true;
    }
    run = end;
  }
  // With no key repeated, the members stay exactly as parsed and nothing is moved.
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!dropped[i]) {
      // Kept members shift down over the dropped ones, keeping their relative order.
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.resize(kept);
}

class Parser {
 public:
  Parser(std::string_view text, RepeatedKeys repeated, LoneSurrogates surrogates)
      : text_(text), repeated_(repeated), surrogates_(surrogates) {}

  Expected<JsonValue, std::string> document() {
    skip_white_space();
    JsonValue result;
    if (!value(result, 0)) return unexpected(std::move(error_));
    skip_white_space();
    if (pos_ != text_.size()) {
      fail("trailing characters");
      return unexpected(std::move(error_));
    }
    return result;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Does not check bounds; every caller tests at_end first.
  char peek() const { return text_[pos_]; }

  void skip_white_space() {
    while (!at_end() && is_white_space(peek())) ++pos_;
  }

  bool fail(std::string_view what) {
    std::size_t line = 1, line_start = 0;
    const std::size_t end = std::min(pos_, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    error_ = std::string(what) + " at line " + std::to_string(line) + " column " +
             std::to_string(end - line_start + 1);
    return false;
  }

  // `depth` counts the open brackets around the value; array and object receive depth + 1 and
  // check it against max_depth.
  bool value(JsonValue& out, int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case 'n':
        // literal must match the whole word: "nul" at the end of the text fails as EOF, and "nulx"
        // fails as "expected ident".
        return literal("null") && assign(out, JsonValue());
      case 't':
        return literal("true") && assign(out, JsonValue(true));
      case 'f':
        return literal("false") && assign(out, JsonValue(false));
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = JsonValue(std::move(text));
        return true;
      }
      case '[':
        return array(out, depth + 1);
      case '{':
        return object(out, depth + 1);
      default:
        if (peek() == '-' || is_digit(peek())) return number(out);
        return fail("expected value");
    }
  }

  static bool assign(JsonValue& out, JsonValue value) {
    out = std::move(value);
    return true;
  }

  bool literal(std::string_view word) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != expected) return fail("expected ident");
      ++pos_;
    }
    return true;
  }

  // Appends each run of plain bytes in one piece. A byte from 0x80 up must begin a valid UTF-8
  // sequence, and a raw byte below 0x20 ends the run and is refused below.
  bool string(std::string& out) {
    ++pos_;  // the opening quotation mark
    while (true) {
      const std::size_t run_start = pos_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++pos_;
          continue;
        }
        const std::size_t length = utf8::sequence_length(text_, pos_);
        if (length == 0) return fail("invalid UTF-8 in a string");
        pos_ += length;
      }
      out.append(text_.substr(run_start, pos_ - run_start));
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
      ++pos_;
      if (!escape(out)) return false;
    }
  }

  bool escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string");
    const char c = peek();
    ++pos_;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default:
        // Steps back so that the error's column points at the escape letter itself.
        --pos_;
        return fail("invalid escape");
    }
    char32_t unit = 0;
    if (!hex4(unit)) return false;
    const bool replace = surrogates_ == LoneSurrogates::replace;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (!replace) return fail("lone trailing surrogate in hex escape");
      unit = kReplacementCharacter;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (replace) {
        // Only a trailing surrogate escape right after completes the pair; anything else is read
        // afresh after the replacement character.
        const std::size_t after = pos_;
        char32_t low = 0;
        if (text_.substr(pos_, 2) == "\\u" && (pos_ += 2, hex4(low)) && low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
          pos_ = after;
          // A failed hex4 may have written error_. The text is then read again from `after`, so
          // the parse has not failed and the message is cleared.
          error_.clear();
          unit = kReplacementCharacter;
        }
      } else {
        // In refuse mode a leading surrogate must be followed directly by an escaped trailing one,
        // or the string fails.
        if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
        pos_ += 2;
        char32_t low = 0;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    utf8::append_code_point(out, unit);
    return true;
  }

  // Shifts each hex digit into `unit`, so callers must pass in zero. hex_digit_value gives a
  // negative number for anything that is not a hex digit.
  bool hex4(char32_t& unit) {
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const int digit = hex_digit_value(peek());
      if (digit < 0) return fail("invalid escape");
      unit = unit * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // Requires at least one digit and takes all the digits that follow.
  bool digits() {
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(peek())) return fail("invalid number");
    while (!at_end() && is_digit(peek())) ++pos_;
    return true;
  }

  // A leading zero may not be followed by another digit, so "01" fails and "0" and "-0.5" parse; a
  // lone "-" fails as EOF.
  bool number(JsonValue& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return fail("EOF while parsing a value");
    const std::size_t int_start = pos_;
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_digit(peek())) return fail("invalid number");
    } else if (!digits()) {
      return false;
    }
    const std::size_t int_end = pos_;
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digits()) return false;
      is_float = true;
    }
    std::size_t exponent_start = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      exponent_start = pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digits()) return false;
      is_float = true;
    }
    const std::string_view written = text_.substr(start, pos_ - start);

    if (!is_float) {
      std::uint64_t magnitude = 0;
      // Only the digits without the sign are converted; any value above 18446744073709551615
      // reports out of range and falls through to the float path.
      const auto [end, ec] = std::from_chars(text_.data() + int_start, text_.data() + int_end, magnitude);
      (void)end;
      if (ec == std::errc()) {
        if (!negative) {
          out = JsonValue(magnitude);
          return true;
        }
        constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
        // Negating in unsigned arithmetic lets a magnitude of 2^63 map to the int64 minimum,
        // -9223372036854775808, with no signed overflow. A magnitude of 0 ("-0") is left to the
        // float path.
        if (magnitude != 0 && magnitude <= most_negative) {
          out = JsonValue(static_cast<std::int64_t>(0 - magnitude));
          return true;
        }
      }
      // Too large for 64 bits, or "-0": read as a float, as the reader's rules expect.
    }
    double value = 0;
    // The float conversion reads the whole written text, sign included.
    const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), value);
    (void)end;
    // Out of range covers both ends: 1e400 fails, while 1e-400 becomes 0.0 and -1e-400 becomes
    // -0.0.
    if (ec == std::errc::result_out_of_range) {
      if (overflows(int_start, int_end, exponent_start)) return fail("number out of range");
      value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      return fail("invalid number");
    }
    out = JsonValue(value);
    return true;
  }

  // Whether a number the float conversion found out of range is too large (rather than too small).
  bool overflows(std::size_t int_start, std::size_t int_end, std::size_t exponent_start) const {
    // The exponent is capped at 1e9 so the sum cannot overflow. For example, "123e306" gives 3 +
    // 306 = 309, which is too large; "0.00012e-320" gives -3 - 320 = -323, which is too small.
    long long magnitude = 0;  // the power of ten of the leading digit, plus one
    std::size_t first = int_start;
    while (first < int_end && text_[first] == '0') ++first;
    if (first < int_end) {
      magnitude = static_cast<long long>(int_end - first);
    } else if (int_end < text_.size() && text_[int_end] == '.') {
      std::size_t i = int_end + 1;
      while (i < text_.size() && text_[i] == '0') {
        --magnitude;
        ++i;
      }
    }
    if (exponent_start != 0) {
      std::size_t i = exponent_start;
      // digits() has already checked that a digit follows the exponent marker and any sign, so
      // reading text_[i] stays within the text.
      const bool negative = text_[i] == '-';
      if (text_[i] == '+' || text_[i] == '-') ++i;
      long long exponent = 0;
      while (i < text_.size() && is_digit(text_[i])) {
        exponent = std::min<long long>(exponent * 10 + (text_[i] - '0'), 1'000'000'000);
        ++i;
      }
      magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
  }

  bool array(JsonValue& out, int depth) {
    // The top value has depth 0 and each bracket adds 1, so 128 nested brackets are accepted and
    // the 129th fails.
    if (depth > max_depth) return fail("recursion limit exceeded");
    ++pos_;
    JsonArray elements;
    skip_white_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      out = JsonValue(std::move(elements));
      return true;
    }
    while (true) {
      // Each element is parsed straight into its slot in the vector, so it is never copied or
      // moved in.
      elements.emplace_back();
      if (!value(elements.back(), depth)) return false;
      skip_white_space();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        break;
      }
      if (peek() != ',') return fail("expected `,` or `]`");
      ++pos_;
      skip_white_space();
      // A comma must be followed by another element; "[1,]" fails here.
      if (!at_end() && peek() == ']') return fail("trailing comma");
    }
    out = JsonValue(std::move(elements));
    return true;
  }

  bool object(JsonValue& out, int depth) {
    if (depth > max_depth) return fail("recursion limit exceeded");
    ++pos_;
    JsonObject members;
    skip_white_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      out = JsonValue(std::move(members));
      return true;
    }
    while (true) {
      if (at_end()) return fail("EOF while parsing an object");
      // Object keys must be strings; a key of any other kind fails before anything is read.
      if (peek() != '"') return fail("key must be a string");
      JsonMember member;
      if (!string(member.key)) return false;
      skip_white_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++pos_;
      skip_white_space();
      if (!value(member.value, depth)) return false;
      members.push_back(std::move(member));
      skip_white_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        break;
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      ++pos_;
      skip_white_space();
      if (!at_end() && peek() == '}') return fail("trailing comma");
    }
    // Under the other policy every member is kept as it was written, repeated keys included.
    if (repeated_ == RepeatedKeys::later_wins) merge_repeated_keys(members);
    out = JsonValue(std::move(members));
    return true;
  }

  static constexpr char32_t kReplacementCharacter = 0xFFFD;

  // Only a view of the text is kept: the caller's text must stay alive for as long as the parser
  // runs, which parse_json keeps within one call.
  std::string_view text_;
  RepeatedKeys repeated_;
  LoneSurrogates surrogates_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

Expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys repeated, LoneSurrogates surrogates) {
  return Parser(text, repeated, surrogates).document();
}

Expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys repeated) {
  return parse_json(text, repeated, LoneSurrogates::refuse);
}

Expected<JsonValue, std::string> parse_json(std::string_view text) {
  return parse_json(text, RepeatedKeys::later_wins);
}

}  // namespace qw::records
