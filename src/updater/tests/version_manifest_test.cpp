/*
 * Tests the parts the service builds on, without any transport. These are the parsing and
 * precedence of version text, the reading of the manifest and its error messages, the choice of an
 * offer for one platform, and the manifest address with its query.
 */
#include <gtest/gtest.h>

#include "updater/manifest.h"
#include "updater/updater_service.h"
#include "updater/version.h"

namespace qw::updater {
namespace {

// Records a failure for text that does not parse, and returns a default Version so the test can go
// on.
Version v(const char* text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(VersionText, TakesStrictSemanticVersionsOnly) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Valid texts include pre-release and build parts. Invalid ones include two or four numbers, a
  // leading v or zero, empty identifiers, a numeric pre-release identifier with a leading zero, a
  // trailing space, and a twenty-digit major number.
  const Case cases[] = {
      {"0.2.6", true},          {"10.20.30", true},        {"1.0.0-rc.1", true},   {"1.0.0-alpha-a.b-c", true},
      {"1.0.0+build.7", true},  {"1.0.0-rc.1+sha.5114", true},
      {"", false},              {"1.0", false},            {"1.0.0.0", false},     {"v1.0.0", false},
      {"01.0.0", false},        {"1.0.0-", false},         {"1.0.0-rc..1", false}, {"1.0.0-01", false},
      {"1.0.0+", false},        {"1.0.0 ", false},         {"1.0.x", false},       {"99999999999999999999.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text).has_value(), c.valid) << '"' << c.text << '"';
  // The round trip keeps the build part, although the build part plays no role in ordering.
  EXPECT_EQ(v("1.0.0-rc.1+sha.5114").to_string(), "1.0.0-rc.1+sha.5114");
}

TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  // Each version is older than the next.
  const char* ascending[] = {"0.2.5",         "0.2.6",        "0.2.10",      "0.10.0",      "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                             "1.0.0-rc.1",    "1.0.0",        "1.0.1",       "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    // Both directions are checked, so compare must give a sign, not just a difference. Parts
    // compare as numbers (0.2.6 before 0.2.10), a pre-release comes before its release, numeric
    // identifiers come before words (alpha.1 before alpha.beta), and beta.2 comes before beta.11.
    EXPECT_TRUE(compare(v(ascending[i]), v(ascending[i + 1])) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare(v(ascending[i + 1]), v(ascending[i])) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata is ignored, so these two versions compare equal.
  EXPECT_TRUE(compare(v("1.0.0+a"), v("1.0.0+b")) == 0);
  EXPECT_FALSE(is_newer(v("0.2.6"), v("0.2.6")));
  EXPECT_TRUE(is_newer(v("0.3.0-rc.1"), v("0.2.6")));
  // 0.2.6-rc.1 comes before 0.2.6, while 0.3.0-rc.1 comes after it.
  EXPECT_FALSE(is_newer(v("0.2.6-rc.1"), v("0.2.6")));
}

// The notes keep their surrounding spaces and newline, and the aarch64 entry carries no signature.
constexpr const char* kManifest = R"({
  "version": "0.3.0", "notes": "  Faster pages.\n", "pub_date": "2025-05-01T12:00:00Z",
  "platforms": {
    "linux-x86_64": {"url": "https://releases.example/x86", "signature": "sig-x86"},
    "linux-aarch64": {"url": "https://releases.example/arm"}
  }
})";

TEST(ReleaseManifest, ReadsEveryField) {
  auto manifest = parse_manifest(kManifest);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version.to_string(), "0.3.0");
  EXPECT_EQ(manifest->notes, "  Faster pages.\n");
  EXPECT_EQ(manifest->pub_date, "2025-05-01T12:00:00Z");
  ASSERT_EQ(manifest->platforms.size(), 2u);
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://releases.example/x86");
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").signature, "sig-x86");
  // A missing signature reads as empty text rather than failing the parse.
  EXPECT_EQ(manifest->platforms.at("linux-aarch64").signature, "");

  // The optional members may be left out or be null; members the program does not know are passed over.
  for (const char* json : {R"({"version": "1.0.0", "platforms": {}})",
                           R"({"version": "1.0.0", "notes": null, "pub_date": null, "platforms": {}, "extra": [1]})"}) {
    auto bare = parse_manifest(json);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->notes, "");
    EXPECT_FALSE(bare->pub_date);
  }
  auto unsigned_file =
      parse_manifest(R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r/x", "signature": null}}})");
  ASSERT_TRUE(unsigned_file) << unsigned_file.error();
  EXPECT_EQ(unsigned_file->platforms.at("linux-x86_64").signature, "");
}

TEST(ReleaseManifest, RefusesWhatItCannotRead) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"platforms": {}})", "has no version"},
      {R"({"version": "0.3", "platforms": {}})", "unreadable version \"0.3\""},
      {R"({"version": "0.3.0"})", "has no platforms"},
      {R"({"version": "0.3.0", "notes": 3, "platforms": {}})", "notes that are not text"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": "x"}})", "linux-x86_64 is not an object"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": ""}}})", "linux-x86_64 has no address"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"signature": "s"}}})", "linux-x86_64 has no address"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": 5}}})", "linux-x86_64 has no address"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": "https://r/x", "signature": ["s"]}}})",
       "signature that is not text"},
      {R"({"version": "0.3.0", "pub_date": 20251201, "platforms": {}})", "date that is not text"},
      {R"({"version": 3, "platforms": {}})", "has no version"},
      {R"({"version": "0.3.0", "platforms": []})", "has no platforms"},
      {R"({"version": "0.3.0", "platforms": null})", "has no platforms"},
      // Not one well-formed JSON document.
      {"", "not valid JSON"},
      {R"({"version": "0.3.0", "platforms": {}} {})", "not valid JSON"},
      {R"({"version": "0.3.0", "platforms": {},})", "not valid JSON"},
      {R"({"version": "0.3.0", /* rc */ "platforms": {}})", "not valid JSON"},
      {"\xEF\xBB\xBF{\"version\": \"0.3.0\", \"platforms\": {}}", "not valid JSON"},
      {"{\"version\": \"0.3.0\", \"notes\": \"\xC3\x28\", \"platforms\": {}}", "not valid JSON"},
      {R"({"version": "0.3.0", "notes": "\ud800", "platforms": {}})", "not valid JSON"},
  };
  for (const auto& c : cases) {
    auto manifest = parse_manifest(c.json);
    ASSERT_FALSE(manifest) << c.json;
    // A substring match, so messages may add context around the phrase.
    EXPECT_NE(manifest.error().find(c.error), std::string::npos) << manifest.error();
  }
}

TEST(ReleaseManifest, OffersOnlyANewerReleaseForThisPlatform) {
  auto manifest = parse_manifest(kManifest);
  ASSERT_TRUE(manifest);
  auto offer = offer_for(*manifest, "linux-x86_64", v("0.2.6"));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version.to_string(), "0.3.0");
  EXPECT_EQ(offer->file.url, "https://releases.example/x86");
  // The notes go out unchanged as body, spaces and newline included.
  EXPECT_EQ(offer_to_json(*offer), R"({"version":"0.3.0","date":"2025-05-01T12:00:00Z","body":"  Faster pages.\n"})");

  // Running 0.3.0 itself, or the newer 0.4.0-rc.1, yields no offer. Running 0.3.0-rc.2 does,
  // because that pre-release comes before 0.3.0.
  EXPECT_FALSE(offer_for(*manifest, "linux-x86_64", v("0.3.0")));
  EXPECT_FALSE(offer_for(*manifest, "linux-x86_64", v("0.4.0-rc.1")));
  EXPECT_TRUE(offer_for(*manifest, "linux-x86_64", v("0.3.0-rc.2")));
  // A platform with no entry in the manifest gets no offer, even though the version is newer.
  EXPECT_FALSE(offer_for(*manifest, "linux-riscv64", v("0.2.6")));
}

TEST(ReleaseManifest, AddressCarriesVersionSystemAndCpuOnly) {
  EXPECT_EQ(manifest_address("https://releases.example/writer/latest.json", v("0.2.6"), "x86_64"),
            "https://releases.example/writer/latest.json?version=0.2.6&os=linux&arch=x86_64");
  // The fragment is dropped, the existing query is extended with '&', and the '+' of the build
  // part is sent as %2B.
  EXPECT_EQ(manifest_address("https://r.example/latest.json?channel=stable#top", v("1.0.0-rc.1+b.2"), "aarch64"),
            "https://r.example/latest.json?channel=stable&version=1.0.0-rc.1%2Bb.2&os=linux&arch=aarch64");
}

}  // namespace
}  // namespace qw::updater
