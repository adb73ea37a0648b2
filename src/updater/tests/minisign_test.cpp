/*
 * Tests release-signature checks and public-key parsing, using keys and signatures made by the
 * test signing tool. A fixture, run once per signature form, creates two keys and a 70,000-byte
 * release file. Each case alters the file bytes or the .minisig text, verifies through an open
 * descriptor against version "0.3.0", and expects either success or an error containing a given
 * phrase and the word "signature". Line helpers split and rejoin the signature text so a single
 * line can be edited.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "updater/minisign.h"
#include "updater/tests/signing_tool.h"

namespace qw::updater {
namespace {

using namespace qw::updater::testing;

// The line of a .minisig text at `index` (0: untrusted comment ... 3: global signature).
std::string& line_at(std::vector<std::string>& lines, std::size_t index) { return lines.at(index); }

// A trailing newline adds no empty last element: "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps
// the empty middle line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line gets a newline, so joining split text that ended in a newline restores it exactly.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::string flip_signature_byte(const std::string& minisig) {
  auto lines = split_lines(minisig);
  std::string& line = line_at(lines, 1);
  std::vector<unsigned char> raw(line.size());
  std::size_t length = 0;
  // The buffer is as long as the base64 text, which is longer than the decoded bytes; the real
  // decoded length comes back in `length`.
  sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  raw.resize(length);
  // Index 30 = 2 + 8 + 20: twenty bytes into the signature part of the decoded line.
  raw.at(2 + 8 + 20) ^= 0x01;  // inside the Ed25519 signature, past the algorithm and key id
  line = to_base64(std::string(raw.begin(), raw.end()));
  return join_lines(lines);
}

std::string edit_trusted_comment(const std::string& minisig) {
  auto lines = split_lines(minisig);
  // Only the trusted comment changes, so verification must fail on the global signature that
  // covers it.
  line_at(lines, 2) += " channel:beta";
  return join_lines(lines);
}

class ReleaseSignature : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    key_ = make_key(folder_, "release");
    other_ = make_key(folder_, "other");
    std::string bytes(70'000, '\0');
    // Each byte is i * 31 % 251, so i = 9 gives 28; the file is not uniform, so a single flipped
    // byte changes its content.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    write_bytes(folder_ / "release.bin", bytes);
  }

  TempFolder folder_;
  SigningKey key_;
  SigningKey other_;
};

TEST_P(ReleaseSignature, AcceptsOnlyAnUntouchedFileSignedForThisVersionByThisKey) {
  const auto file = folder_ / "release.bin";
  const auto original = read_bytes(file);
  // The trusted comment carries a token after the version, and this signature must still verify.
  const std::string good = sign(key_, file, "version:0.3.0 file:release.bin", GetParam());
  const std::string by_other_key = sign(other_, file, "version:0.3.0", GetParam());
  const std::string for_other_version = sign(key_, file, "version:0.2.9", GetParam());
  // "version:0.3.0-rc.1" begins with "version:0.3.0", so this case checks that the whole version
  // must match, not just a prefix.
  const std::string version_as_prefix = sign(key_, file, "version:0.3.0-rc.1", GetParam());

  struct Case {
    const char* name;
    std::string signature;
    std::function<void(std::string&)> tamper_file;
    const char* error;  // nullptr: verifies
  };
  const Case cases[] = {
      {"good", good, nullptr, nullptr},
      {"another key", by_other_key, nullptr, "another key"},
      {"a flipped byte in the file", good, [](std::string& b) { b[1234] ^= 0x40; }, "does not match"},
      {"a byte added to the file", good, [](std::string& b) { b += '\n'; }, "does not match"},
      {"a flipped byte in the signature", flip_signature_byte(good), nullptr, "altered"},
      {"an edited trusted comment", edit_trusted_comment(good), nullptr, "altered"},
      {"a trusted comment naming another version", for_other_version, nullptr, "does not name version 0.3.0"},
      {"a trusted comment naming a pre-release", version_as_prefix, nullptr, "does not name version 0.3.0"},
      {"no signature", "", nullptr, "no signature"},
      {"not a signature", "untrusted comment: x\nRWQ=\n", nullptr, "malformed"},
  };
  for (const auto& c : cases) {
    // Each case rewrites the file from the original, so no case's tampering reaches the next one.
    std::string bytes = original;
    if (c.tamper_file) c.tamper_file(bytes);
    write_bytes(file, bytes);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.name;
    auto outcome = verify_release_file(fd, c.signature, key_.configured, "0.3.0");
    ::close(fd);
    if (!c.error) {
      EXPECT_TRUE(outcome) << c.name << ": " << (outcome ? "" : outcome.error());
      continue;
    }
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_NE(outcome.error().find(c.error), std::string::npos) << c.name << ": " << outcome.error();
    // Every refusal must also mention the signature, whatever its specific cause.
    EXPECT_NE(outcome.error().find("signature"), std::string::npos) << c.name << ": " << outcome.error();
  }
}

// The name generator gives the suffixes "Prehashed" and "Legacy" to the two runs.
INSTANTIATE_TEST_SUITE_P(Forms, ReleaseSignature, ::testing::Values(Form::prehashed, Form::legacy),
                         [](const auto& info) { return info.param == Form::prehashed ? "Prehashed" : "Legacy"; });

TEST(PublicKeyText, ReadsTheConfiguredFormAndRefusesOthers) {
  TempFolder folder;
  auto key = make_key(folder, "k");
  EXPECT_TRUE(parse_public_key(key.configured));
  // The bare key line from the .pub file is not the configured form, so parse_public_key must
  // refuse it.
  const std::string bare_line = split_lines(read_bytes(folder / "k.pub")).at(1);
  // Refused inputs: empty text, non-base64 text, base64 of a comment, base64 of a truncated key
  // line, and the raw key line.
  for (const std::string& bad : {std::string(""), std::string("!!"), to_base64("untrusted comment: x\n"),
                                 to_base64(bare_line.substr(0, 20)), bare_line}) {
    auto parsed = parse_public_key(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().find("public key"), std::string::npos);
  }
}

}  // namespace
}  // namespace qw::updater
