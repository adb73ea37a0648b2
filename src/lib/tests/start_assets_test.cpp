#include <gtest/gtest.h>

#include "lib/start_assets.h"

using namespace qw::shell;

namespace {

constexpr std::string_view kOrigin = "quorvallen://localhost";

constexpr std::string_view kDocument = R"(<!doctype html><html><head>
<link rel="preload" href="/fonts/Face.ttf" as="font" crossorigin />
<script type="module" crossorigin src="/assets/index-a.js"></script>
<link rel="modulepreload" href="/assets/screen-b.js" crossorigin>
<link rel="stylesheet" href="/assets/screen-c.css" crossorigin>
<link rel="icon" href="//elsewhere.example/icon.png">
<link rel="help" href="https://elsewhere.example/help">
<link rel="stylesheet" href="/assets/missing.css">
<script src="/assets/query.js?v=1"></script>
</head><body><div id="root"></div></body></html>)";

class StartAssetsTest : public ::testing::Test {
 protected:
  void add(const std::string& key, const std::string& plain) {
    stored_.push_back(std::make_unique<std::string>(brotli_compress(plain)));
    const std::string& s = *stored_.back();
    entries_.push_back({key, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())});
  }
  void SetUp() override {
    add("/index.html", std::string(kDocument));
    add("/fonts/Face.ttf", std::string("\0\1\0\0\0\x0b", 6));
    add("/assets/index-a.js", "entry()");
    add("/assets/screen-b.js", "screen()");
    add("/assets/screen-c.css", "body{}");
    add("/assets/later.js", "later()");
    table_ = AssetTable(entries_, {"'sha256-main'"}, {{"/index.html", {}}});
  }
  std::vector<std::unique_ptr<std::string>> stored_;
  std::vector<AssetTable::Entry> entries_;
  AssetTable table_;
  CspPolicy policy_{{"default-src", "'self'"}, {"script-src", "'self'"}};
};

TEST(StartAssetKeys, OnlyThePagesOwnFilesWithoutQueries) {
  EXPECT_EQ(keys_named_by(kDocument),
            (std::vector<std::string>{"/assets/index-a.js", "/fonts/Face.ttf", "/assets/screen-b.js",
                                      "/assets/screen-c.css", "/assets/missing.css"}));
  EXPECT_TRUE(keys_named_by("").empty());
  EXPECT_TRUE(keys_named_by("<a href=\"/unterminated").empty());
}

TEST_F(StartAssetsTest, TheDocumentAndTheFilesItNamesAreAnsweredAsServedWithoutUnpacking) {
  StartAssets start;
  start.prepare(table_, policy_, kOrigin);
  for (std::string_view key : {"/assets/index-a.js", "/assets/screen-b.js", "/assets/screen-c.css", "/fonts/Face.ttf"}) {
    AssetResponse expected = serve_asset(table_, policy_, std::string(kOrigin) + std::string(key), kOrigin);
    // Asked twice: the engine fetches a preloaded file again.
    for (int time = 0; time < 2; ++time) {
      auto ready = start.take(key);
      ASSERT_TRUE(ready) << key;
      EXPECT_EQ(ready->body, expected.body) << key;
      EXPECT_EQ(ready->content_type, expected.content_type) << key;
      EXPECT_FALSE(ready->csp) << key;
    }
  }
  auto document = start.take("/index.html");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->body, kDocument);
  EXPECT_TRUE(document->csp);
  // The document carries its own policy: a second request is answered afresh.
  EXPECT_FALSE(start.take("/index.html"));
  // Not named by the document, or missing from the page: served the usual way.
  EXPECT_FALSE(start.take("/assets/later.js"));
  EXPECT_FALSE(start.take("/assets/missing.css"));
}

TEST_F(StartAssetsTest, NothingIsKeptOnceReleasedEvenIfPreparedLater) {
  StartAssets start;
  start.prepare(table_, policy_, kOrigin);
  start.release();
  EXPECT_FALSE(start.take("/assets/index-a.js"));
  StartAssets late;
  late.release();
  late.prepare(table_, policy_, kOrigin);
  EXPECT_FALSE(late.take("/assets/index-a.js"));
  EXPECT_FALSE(late.take("/index.html"));
}

TEST(StartAssetsWithoutDocument, PreparesNothing) {
  StartAssets start;
  start.prepare(AssetTable(), {}, kOrigin);
  EXPECT_FALSE(start.take("/index.html"));
}

}  // namespace
