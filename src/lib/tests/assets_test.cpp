/*
 * Tests asset serving, first with a small brotli-compressed table and then with the table embedded
 * in the build. The fixture compresses each file as it is added and keeps the compressed strings
 * in stored_, because entries only hold spans onto them. Parameterised cases check how request
 * addresses map to table keys, with unknown or outside addresses falling back to /index.html, and
 * how content types are chosen. Other tests cover the policy header, nonce filling, a damaged
 * table, exact-key lookup, the embedded table's script hashes, and that reading an entry leaves
 * its stored pages unmapped.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "lib/assets.h"
#include "lib/config.h"

using namespace qw::shell;

namespace {

// A small table built the way the build tool builds the real one.
class AssetFixture : public ::testing::Test {
 protected:
  void add(const std::string& key, const std::string& plain) {
    // Each string sits behind a unique_ptr so its bytes stay in place when stored_ grows; the span
    // pushed into entries_ points at those bytes.
    stored_.push_back(std::make_unique<std::string>(brotli_compress(plain)));
    const std::string& s = *stored_.back();
    entries_.push_back({key, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())});
  }
  AssetTable table() {
    // These two hash strings are the ones the header test expects after the configured script-src
    // sources.
    return AssetTable(entries_, {"'sha256-main'", "'sha256-other'"}, {{"/index.html", {}}});
  }
  AssetResponse serve(std::string_view uri) {
    // The table is rebuilt from the current entries_ on every request, so tests that clear and
    // re-add entries are served from their own.
    auto t = table();
    // Requests under any other origin or scheme fall back to /index.html in the cases below.
    return serve_asset(t, policy_, uri, "quorvallen://localhost");
  }

  void SetUp() override {
    add("/index.html", "<!doctype html><title>Q</title>");
    add("/assets/index-abc.js", "console.log(1)");
    add("/assets/index-abc.css", "body{}");
    // Binary content: ContentTypes expects bytes that start like this to read as wasm whatever the
    // extension.
    add("/assets/harper_wasm_slim_bg-x.wasm", std::string("\0asm\1\0\0\0", 8));
    add("/fonts/courier-prime/CourierPrime-Regular.ttf", std::string("\0\1\0\0\0\x0b", 6));
    add("/fonts/courier-prime/OFL.txt", "SIL OPEN FONT LICENSE");
    // The cases below reach this one as /help, by adding .html, and /docs/index.html as /docs, by
    // adding /index.html.
    add("/help.html", "<p>help</p>");
    add("/docs/index.html", "<p>docs</p>");
  }

  // The header test expects these directives joined in this order with "; ", with the table's
  // hashes appended to script-src only.
  CspPolicy policy_{{"default-src", "'self'"}, {"script-src", "'self' 'wasm-unsafe-eval'"},
                    {"style-src", "'self' 'unsafe-inline'"}};
  std::vector<std::unique_ptr<std::string>> stored_;
  std::vector<AssetTable::Entry> entries_;
};

struct ResolveCase {
  const char* uri;
  const char* key;
};

// Lets gtest name a failing case by its address rather than by its raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.uri; }

class AssetResolution : public AssetFixture, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(AssetResolution, RequestFindsItsEntry) {
  auto response = serve(GetParam().uri);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.key, GetParam().key) << GetParam().uri;
}

// Queries, fragments and trailing slashes are dropped, escapes are decoded, a backslash reads as a
// slash, and repeated slashes and "." segments collapse. Any address that names no entry, or that
// uses another host or scheme, gets /index.html.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetResolution,
    ::testing::Values(ResolveCase{"quorvallen://localhost", "/index.html"},
                      ResolveCase{"quorvallen://localhost/", "/index.html"},
                      ResolveCase{"quorvallen://localhost/index.html?x=1", "/index.html"},
                      ResolveCase{"quorvallen://localhost/index.html#top", "/index.html"},
                      ResolveCase{"quorvallen://localhost/assets/index-abc.js/", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://localhost/%61ssets/index%2Dabc.js", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://localhost/assets%5Cindex-abc.js", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://localhost//assets/./index-abc.js", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://localhost/help", "/help.html"},
                      ResolveCase{"quorvallen://localhost/docs", "/docs/index.html"},
                      ResolveCase{"quorvallen://localhost/nothing", "/index.html"},
                      ResolveCase{"quorvallen://localhost/assets/../index.html", "/index.html"},
                      ResolveCase{"quorvallen://localhost/../../etc/passwd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/%FF%FE", "/index.html"},
                      ResolveCase{"https://elsewhere.example/assets/index-abc.js", "/index.html"},
                      // Addresses a page may ask for to reach beyond the table: each ends at an
                      // entry of it, the page shell when it names none.
                      ResolveCase{"quorvallen://localhost/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/assets%2F..%2F..%2Findex-abc.js", "/index.html"},
                      ResolveCase{"quorvallen://localhost/%252e%252e%252fetc%252fpasswd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/%252e%252e/assets/index-abc.js", "/index.html"},
                      ResolveCase{"quorvallen://localhost/..\\..\\etc\\passwd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/assets/index-abc.js%00.html", "/index.html"},
                      ResolveCase{"quorvallen://localhost/%00/etc/passwd", "/index.html"},
                      ResolveCase{"quorvallen://localhost//etc/passwd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/fonts/courier-prime/../../../../etc/passwd", "/index.html"},
                      ResolveCase{"quorvallen://localhost/assets/index-abc.js?/../../etc/passwd", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://localhost/assets/index-abc.js#/../../etc/passwd", "/assets/index-abc.js"},
                      ResolveCase{"quorvallen://elsewhere/etc/passwd", "/index.html"},
                      ResolveCase{"quorvallen://elsewhere/assets/index-abc.js", "/index.html"},
                      ResolveCase{"quorvallen:///etc/passwd", "/index.html"},
                      ResolveCase{"file:///etc/passwd", "/index.html"},
                      ResolveCase{"file://localhost/etc/passwd", "/index.html"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The three paths are 1 MiB of 'a', 256 Ki slashes before a path, and 100000 repeats of an escaped
// "../". Each must still get the shell with status 200.
TEST_F(AssetFixture, AVeryLongAddressGetsThePageShell) {
  for (const std::string& path : {std::string(1 << 20, 'a'), std::string(1 << 18, '/') + "etc/passwd",
                                   [] {
                                     std::string dots;
                                     for (int i = 0; i < 100000; ++i) dots += "%2e%2e%2f";
                                     return dots + "etc/passwd";
                                   }()}) {
    auto response = serve("quorvallen://localhost/" + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.key, "/index.html");
  }
}

// asset_key_for keeps ".." segments as they are, so /a/../b matches no entry and falls back.
// Backslashes become slashes, valid escaped UTF-8 is decoded, and a lone %C3 becomes the
// replacement character.
TEST(AssetKeys, DotDotStaysInTheKeySoItMatchesNothing) {
  EXPECT_EQ(asset_key_for("quorvallen://localhost/a/../b", "quorvallen://localhost"), "/a/../b");
  EXPECT_EQ(asset_key_for("quorvallen://localhost/a\\..\\b", "quorvallen://localhost"), "/a/../b");
  EXPECT_EQ(asset_key_for("quorvallen://localhost/%E2%82%AC", "quorvallen://localhost"), "/\xE2\x82\xAC");
  EXPECT_EQ(asset_key_for("quorvallen://localhost/%C3", "quorvallen://localhost"), "/\xEF\xBF\xBD");
}

struct TypeCase {
  const char* key;
  std::string bytes;
  const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.key; }

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

// .bin and .js names holding the wasm prefix read as wasm. A .ttf without the expected leading
// bytes gets application/octet-stream, not a font type.
TEST_P(ContentTypes, MagicBytesFirstThenExtension) {
  EXPECT_EQ(content_type_for(GetParam().key, GetParam().bytes), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    ::testing::Values(TypeCase{"/a.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
                      TypeCase{"/a.bin", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
                      TypeCase{"/f.ttf", std::string("\0\1\0\0\0\x10", 6), "application/font-sfnt"},
                      TypeCase{"/f.ttf", std::string("OTTO", 4), "application/octet-stream"},
                      TypeCase{"/a.js", "export{}", "text/javascript"},
                      TypeCase{"/a.css", "body{}", "text/css"},
                      TypeCase{"/a.html", "<p>", "text/html"},
                      TypeCase{"/OFL.txt", "text", "text/plain"},
                      TypeCase{"/a.js", std::string("\0asm", 4), "application/wasm"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Only the html answer carries a policy, and its script-src lists the configured sources followed
// by the table's hashes in table order.
TEST_F(AssetFixture, PolicyHeaderOnlyOnHtmlWithEveryHash) {
  auto html = serve("quorvallen://localhost/");
  ASSERT_TRUE(html.csp);
  EXPECT_EQ(*html.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-main' 'sha256-other'; "
            "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(html.content_type, "text/html");
  auto script = serve("quorvallen://localhost/assets/index-abc.js");
  EXPECT_FALSE(script.csp);
  EXPECT_EQ(script.content_type, "text/javascript");
  EXPECT_EQ(script.body, "console.log(1)");
}

TEST_F(AssetFixture, NoncePlaceholdersAreFilledAndListed) {
  entries_.clear();
  // A table holding only this document, so the served body is this placeholder once filled.
  add("/index.html", "<script nonce=\"__QW_SCRIPT_NONCE__\"></script>");
  auto html = serve("quorvallen://localhost/");
  ASSERT_TRUE(html.csp);
  auto at = html.body.find("nonce=\"");
  ASSERT_NE(at, std::string::npos);
  // 7 is the length of nonce=" and the value runs to the next quote; the header must name the same
  // value as 'nonce-…'.
  std::string nonce = html.body.substr(at + 7, html.body.find('"', at + 7) - at - 7);
  EXPECT_FALSE(nonce.empty());
  EXPECT_NE(html.csp->find("'nonce-" + nonce + "'"), std::string::npos);
}

TEST_F(AssetFixture, DamagedTableAnswers500) {
  entries_.clear();
  static const std::uint8_t junk[] = {1, 2, 3, 4};
  // Four bytes that do not decompress stand in /index.html. The miss for /x then gets a 500 whose
  // body names /x, not the shell.
  entries_.push_back({"/index.html", std::span<const std::uint8_t>(junk, 4)});
  auto response = serve("quorvallen://localhost/x");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "asset not found: /x");
}

TEST(AssetTableLookup, ExactKeysOnly) {
  std::string stored = brotli_compress("x");
  AssetTable table({{"/a.js", std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stored.data()),
                                                              stored.size())}},
                   {}, {});
  // Lookup matches the key exactly: another case or a missing leading slash finds nothing.
  EXPECT_EQ(table.get("/a.js"), std::optional<std::string>("x"));
  EXPECT_FALSE(table.get("/A.js"));
  EXPECT_FALSE(table.get("a.js"));
}

// Builds a policy hash source: the SHA-256 digest, encoded in original base64 with padding,
// wrapped in 'sha256-…'.
std::string sha256_source(const std::string& plain) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

// The table the build packed into this program.
TEST(EmbeddedAssets, EveryHashIsItsScriptsSha256AndTheShellIsServed) {
  // sodium_init must succeed before crypto_hash_sha256 is used below.
  ASSERT_GE(sodium_init(), 0);
  AssetTable table = AssetTable::from_raw(qw::embedded::raw_assets());
  auto shell = table.get("/index.html");
  ASSERT_TRUE(shell) << "the built page has no /index.html";
  const auto raw = qw::embedded::raw_assets();
  std::vector<std::string> expected;
  // Every entry must decompress to its recorded plain_size, and each .js or .mjs entry adds one
  // expected hash.
  for (std::size_t i = 0; i < raw.entry_count; ++i) {
    std::string key = raw.entries[i].key;
    auto plain = table.get(key);
    ASSERT_TRUE(plain) << key << " does not decompress";
    EXPECT_EQ(plain->size(), raw.entries[i].plain_size) << key;
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(sha256_source(*plain));
  }
  std::vector<std::string> hashes = table.script_hashes();
  ASSERT_EQ(hashes.size(), expected.size());
  // A 32-byte digest gives 44 base64 characters; with the 8 of 'sha256- and the closing quote,
  // that makes 53.
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u) << h;
  // The main script (the one the shell names) comes first.
  auto src = shell->find("src=\"");
  ASSERT_NE(src, std::string::npos);
  // The first src=" in the shell names the main script; 5 is the length of src=".
  std::string main_key = shell->substr(src + 5, shell->find('"', src + 5) - src - 5);
  EXPECT_EQ(hashes.front(), sha256_source(*table.get(main_key)));
  // Past the first, only the set of hashes matters, so both lists are compared sorted.
  std::sort(hashes.begin(), hashes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hashes, expected);
  // Served through the app context, the script-src directive must be exactly the configured
  // sources followed by every table hash.
  auto context = create_app_context(std::move(table));
  ASSERT_TRUE(context);
  auto served = serve_asset(context->assets, context->config.csp, "quorvallen://localhost/", "quorvallen://localhost");
  ASSERT_TRUE(served.csp);
  std::string script_src = *served.csp;
  // Cuts out the script-src directive, up to the next ';' or the end of the header.
  script_src = script_src.substr(script_src.find("script-src"));
  script_src = script_src.substr(0, script_src.find(';'));
  std::string wanted = "script-src 'self' 'wasm-unsafe-eval'";
  for (const auto& h : context->assets.script_hashes()) wanted += " " + h;
  EXPECT_EQ(script_src, wanted);
  EXPECT_NE(served.csp->find("style-src 'self' 'unsafe-inline'"), std::string::npos);
}

// How many whole pages of `bytes` this process has mapped in (the present bit of its page map).
std::size_t mapped_pages(std::span<const std::uint8_t> bytes) {
  // from rounds the start up and to rounds the end down, so only whole pages are counted: with
  // 4096-byte pages, 10000 bytes at address 5000 give from 2 and to 3, one page.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page;
  const auto to = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) / page;
  const int map = ::open("/proc/self/pagemap", O_RDONLY);
  if (map < 0) return 0;
  std::size_t present = 0;
  for (auto at = from; at < to; ++at) {
    std::uint64_t entry = 0;
    // Each page has one 8-byte entry at page index × 8, and bit 63 of it is the present bit.
    if (::pread(map, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) == sizeof entry) {
      present += (entry >> 63) & 1;
    }
  }
  ::close(map);
  return present;
}

// Every answer is decompressed anew, so the stored bytes' pages are let go of once read; read
// again, they give the same file.
TEST(EmbeddedAssets, TheStoredPagesAreLetGoOfOnceReadAndReadAgainWhole) {
  const auto raw = qw::embedded::raw_assets();
  AssetTable table = AssetTable::from_raw(raw);
  const auto* largest = std::max_element(raw.entries, raw.entries + raw.entry_count,
                                         [](const auto& a, const auto& b) { return a.stored_size < b.stored_size; });
  // The largest stored entry is used so that its bytes cover several whole pages to count.
  ASSERT_GT(largest->stored_size, 4u * 4096u) << "no entry spans whole pages";
  const std::span<const std::uint8_t> stored(raw.blob + largest->offset, largest->stored_size);

  auto first = table.get(largest->key);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), largest->plain_size);
  // After a single read, none of the entry's whole stored pages may still be mapped in.
  EXPECT_EQ(mapped_pages(stored), 0u);
  auto again = table.get(largest->key);
  ASSERT_TRUE(again);
  // Read again after its pages were let go, the entry gives the same bytes.
  EXPECT_EQ(*again, *first);
}

}  // namespace
