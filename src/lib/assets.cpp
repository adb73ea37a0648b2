/*
 * Serves the page's embedded files. The table holds Brotli-compressed entries sorted by key. A
 * lookup by a key derived from the request address decompresses an entry, picks its type and, for
 * HTML, fills fresh nonces and builds a content security policy. serve_asset drives the path:
 * asset_key_for normalizes the address, AssetTable::get finds an entry and decompresses it through
 * brotli_decompress, content_type_for picks the type, and fill_nonces with csp_text build the
 * policy. from_raw builds the table over a linked-in blob and records the blob's extent, so each
 * get can release those pages afterward.
 */
#include "lib/assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <random>

#include "lib/mapped_pages.h"
#include "lib/url.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

AssetTable::AssetTable(std::vector<Entry> entries, std::vector<std::string> script_hashes,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_hashes)
    : entries_(std::move(entries)), script_hashes_(std::move(script_hashes)), page_hashes_(std::move(page_hashes)) {
  // Sorting here is what lets get() search with lower_bound; from_raw also builds through this
  // constructor, so its entries are sorted too.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

AssetTable AssetTable::from_raw(const embedded::RawTable& raw) {
  std::vector<Entry> entries;
  // blob_size ends as the largest end offset over all entries, so linked_in_ covers the blob up to
  // its last stored byte; with no entries it stays 0 and the span is empty.
  std::uint64_t blob_size = 0;
  for (std::size_t i = 0; i < raw.entry_count; ++i) {
    const auto& e = raw.entries[i];
    entries.push_back({e.key, std::span<const std::uint8_t>(raw.blob + e.offset, e.stored_size)});
    blob_size = std::max(blob_size, e.offset + e.stored_size);
  }
  std::vector<std::string> hashes(raw.script_hashes, raw.script_hashes + raw.script_hash_count);
  std::map<std::string, std::vector<std::string>, std::less<>> pages;
  for (std::size_t i = 0; i < raw.page_hash_count; ++i) {
    const auto& p = raw.page_hashes[i];
    pages[p.key] = std::vector<std::string>(p.hashes, p.hashes + p.count);
  }
  AssetTable table(std::move(entries), std::move(hashes), std::move(pages));
  // Set after construction, because only a table over the linked-in blob has pages to let go of; a
  // table built by the constructor alone keeps linked_in_ empty.
  table.linked_in_ = std::span<const std::uint8_t>(raw.blob, blob_size);
  return table;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  // The comparator takes a string_view, so the search needs no std::string copy of the key; a hit
  // also needs an exact match, not just the lower bound.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  auto plain = brotli_decompress(it->stored);
  // Each answer is decompressed anew from the stored bytes: kept mapped, the pages read for the
  // start (about 1 MB) would stay in the process for its life. The whole blob, as a read maps
  // more of the file than it reads, by as much as the system's read-ahead.
  let_go_of_pages(linked_in_);
  return plain;
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view html_key) const {
  std::vector<std::string> out;
  // A key with no page hashes still yields every script hash; when both exist, the page's hashes
  // come first.
  if (auto it = page_hashes_.find(html_key); it != page_hashes_.end()) out = it->second;
  out.insert(out.end(), script_hashes_.begin(), script_hashes_.end());
  return out;
}

// Feeds the stored bytes through a streaming decoder in 4096-byte chunks and appends each output
// buffer; it returns nothing unless the decoder reports a complete stream.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(stored.size());
  std::uint8_t in_buf[4096];
  std::uint8_t out_buf[4096];
  std::size_t pos = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf;
  while (true) {
    // Input is refilled only when the decoder asks for it; after NEEDS_MORE_OUTPUT, the unread
    // rest of in_buf stays in avail_in and next_in for the next call.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      // The input ran out while the decoder still wants more, so result stays NEEDS_MORE_INPUT and
      // the function returns nothing.
      if (pos >= stored.size()) break;  // truncated stream
      avail_in = std::min<std::size_t>(sizeof in_buf, stored.size() - pos);
      std::copy_n(stored.data() + pos, avail_in, in_buf);
      pos += avail_in;
      next_in = in_buf;
    }
    std::size_t avail_out = sizeof out_buf;
    std::uint8_t* next_out = out_buf;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // sizeof out_buf - avail_out is the count this call wrote; it is appended even on the last
    // call.
    out.append(reinterpret_cast<const char*>(out_buf), sizeof out_buf - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string brotli_compress(std::string_view plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  // A zero maximum means the bound could not be computed, so 1024 bytes over the input size is
  // used instead.
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  // Quality 5 and a window of 2^22 bytes; when the encoder fails, the result is an empty string.
  if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  // size now holds the compressed length the encoder wrote.
  out.resize(size);
  return out;
}

// Example: {{"default-src","'self'"},{"img-src","data:"}} gives "default-src 'self'; img-src
// data:"; an empty policy gives an empty string.
std::string csp_text(const CspPolicy& policy) {
  std::string out;
  for (const auto& [name, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += sources;
  }
  return out;
}

namespace {

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const char* replacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = in[i];
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
    else { out += replacement; ++i; continue; }
    // Keeps the payload bits of the lead byte: 0x1F for a 2-byte form, 0x0F for 3 and 0x07 for 4.
    std::uint32_t cp = c & (0x7F >> len);
    std::size_t j = 1;
    for (; j < len && i + j < in.size(); ++j) {
      unsigned char cc = in[i + j];
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects truncated or interrupted sequences, overlong forms (C0 80 decodes to 0, below 0x80),
    // values past U+10FFFF and surrogates. Only the bytes read so far are skipped, so a byte that
    // broke the sequence is read again as a new lead.
    if (j < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += replacement;
      i += std::max<std::size_t>(j, 1);
      continue;
    }
    out.append(in.substr(i, len));
    i += len;
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::string_view kScriptNonce = "__QW_SCRIPT_NONCE__";
constexpr std::string_view kStyleNonce = "__QW_STYLE_NONCE__";

// Replaces each placeholder with a fresh number and returns the numbers used.
std::vector<std::string> fill_nonces(std::string& body, std::string_view placeholder) {
  std::vector<std::string> nonces;
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // Each occurrence gets its own value from a per-thread generator seeded once from random_device;
  // the search resumes after the inserted digits.
  for (std::size_t at = body.find(placeholder); at != std::string::npos; at = body.find(placeholder, at)) {
    std::string value = std::to_string(rng());
    body.replace(at, placeholder.size(), value);
    at += value.size();
    nonces.push_back(std::move(value));
  }
  return nonces;
}

}  // namespace

std::string asset_key_for(std::string_view uri, std::string_view origin) {
  std::size_t cut = uri.find_first_of("?#");
  uri = uri.substr(0, cut);
  std::string_view path;
  // An address that does not start with the origin leaves path empty and so maps to "/index.html".
  if (uri.substr(0, origin.size()) == origin) path = uri.substr(origin.size());
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  std::string_view rest = decoded;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return "/index.html";
  std::string key;
  std::size_t start = 0;
  // The <= lets the last segment be read. A trailing separator yields an empty segment, which is
  // dropped, and start then passes the end.
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view segment = rest.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/index.html" : key;
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
  // Magic bytes are tested before the extension, so such content gets its type whatever its key
  // says.
  if (bytes.substr(0, 4) == std::string_view("\0asm", 4)) return "application/wasm";
  if (bytes.substr(0, 5) == std::string_view("\0\1\0\0\0", 5)) return "application/font-sfnt";
  if (ends_with(key, ".js") || ends_with(key, ".mjs")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".txt")) return "text/plain";
  if (ends_with(key, ".json")) return "application/json";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (ends_with(key, ".png")) return "image/png";
  if (ends_with(key, ".wasm")) return "application/wasm";
  return "application/octet-stream";
}

AssetResponse serve_asset(const AssetTable& table, const CspPolicy& policy, std::string_view uri,
                          std::string_view origin) {
  std::string key = asset_key_for(uri, origin);
  AssetResponse response;
  std::optional<std::string> body;
  // Fallbacks in order: "/about" tries "/about", "/about.html", "/about/index.html", then
  // "/index.html". The key found becomes response.key and decides the type and whether a policy is
  // built.
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    body = table.get(candidate);
    if (body) {
      response.key = std::move(candidate);
      break;
    }
    log::debug(kLibTarget, "asset " + candidate + " not found, trying the next fallback");
  }
  // Reached only when even "/index.html" is absent or fails to decompress; the answer is then 500,
  // not 404.
  if (!body) {
    log::error(kLibTarget, "asset not found: " + key);
    response.status = 500;
    response.content_type = "text/plain";
    response.body = "asset not found: " + key;
    return response;
  }
  response.content_type = content_type_for(response.key, *body);
  // Only HTML gets nonces and a csp. Nonces are filled before the policy is copied, so each
  // directive can list the exact values placed in the body.
  if (ends_with(response.key, ".html")) {
    auto script_nonces = fill_nonces(*body, kScriptNonce);
    auto style_nonces = fill_nonces(*body, kStyleNonce);
    CspPolicy effective = policy;
    for (auto& [name, sources] : effective) {
      // Directives other than script-src and style-src pass through unchanged; only script-src
      // also gets the hashes.
      if (name == "script-src") {
        for (const auto& n : script_nonces) sources += " 'nonce-" + n + "'";
        for (const auto& h : table.csp_hashes(response.key)) sources += " " + h;
      } else if (name == "style-src") {
        for (const auto& n : style_nonces) sources += " 'nonce-" + n + "'";
      }
    }
    response.csp = csp_text(effective);
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace qw::shell
