/*
 * Reads UTF-8 one character at a time to trim Unicode white space and to count lengths. The other
 * functions here step through text with code_point_at, advancing by its byte count, so each step
 * lands on the next lead byte. utf16_length instead inspects raw bytes.
 */
#include "sync/unicode.h"

namespace qw::sync {

CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t value = lead;
  // The lead byte decides the length and keeps its payload bits. For "é" (C3 A9), C3 gives length
  // 2 and value 0x03, and the loop below gives (0x03 << 6) | 0x29 = 0xE9.
  if (lead >= 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1F;
  }
  // A sequence cut off by the end of the text becomes U+FFFD spanning the remaining bytes, so
  // callers' loops still end exactly at text.size().
  if (length > text.size() - at) return {0xFFFD, text.size() - at};  // cut short: never read past the end
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return {value, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t keep = 0;  // bytes up to the end of the last character that is not white space
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = code_point_at(text, at);
    at += c.bytes;
    // keep moves only past non-space characters, so trailing spaces inside the text are kept while
    // a run at the end is dropped; all-space text yields an empty view.
    if (!is_white_space(c.value)) keep = at;
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const CodePoint c = code_point_at(text, start);
    if (!is_white_space(c.value)) break;
    start += c.bytes;
  }
  return trim_white_space_end(text.substr(start));
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation bytes add nothing
    // Lead bytes of four-byte sequences need a surrogate pair. For "a😀", 'a' counts 1 and F0
    // counts 2, giving 3.
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::string_view first_scalars(std::string_view text, std::size_t max_scalars) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < max_scalars && at < text.size(); ++count) at += code_point_at(text, at).bytes;
  return text.substr(0, at);
}

}  // namespace qw::sync
