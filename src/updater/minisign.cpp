/*
 * Checks a release file against a minisign signature with libsodium. verify_release_file parses
 * the configured key and the .minisig text first. It then checks the envelope: the key id, the
 * global signature over the signature plus its trusted comment, and the version named there. Only
 * after that does it map the open file and verify the signature over its bytes, or over their
 * BLAKE2b hash for the "ED" form. Each step returns its own sentence on failure and stops the
 * chain. Every entry point that needs libsodium calls sodium_ready first.
 */
#include "updater/minisign.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qw::updater {
namespace {

using Failure = qw::Unexpected<std::string>;

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // Initialised once per process. sodium_init returns 1 when already initialised, and that also
  // counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Leaves room for the largest decoded size. Eight characters decode to at most six bytes, and
  // the buffer holds nine.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // The decoder must consume every character. Trailing text it stops at, such as a stray space,
  // makes the whole input unreadable.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The text's lines without their line ends (a CR before LF is dropped too).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line end adds no empty line, because the loop stops once the text is used up:
  // "a\r\nb\n" gives "a" and "b".
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  while (!comment.empty()) {
    auto at = comment.find_first_of(" \t");
    // Compares whole words split at spaces or tabs. "file:x version:0.3.0" names 0.3.0, but
    // "version:0.3.01" does not.
    if (comment.substr(0, at) == wanted) return true;
    if (at == std::string_view::npos) break;
    comment.remove_prefix(at + 1);
  }
  return false;
}

}  // namespace

qw::Expected<PublicKey, std::string> parse_public_key(std::string_view configured) {
  const Failure unreadable = qw::unexpected(std::string("The built-in public key is unreadable."));
  if (!sodium_ready()) return unreadable;
  auto file_text = from_base64(trim(configured));
  if (!file_text) return unreadable;
  std::string_view text(reinterpret_cast<const char*>(file_text->data()), file_text->size());
  std::optional<std::vector<std::uint8_t>> raw;
  for (auto line : lines_of(text)) {
    line = trim(line);
    // The key line is the first non-blank line that is not the comment. Only that one line is
    // decoded, and the break stops the search at it.
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    raw = from_base64(line);
    break;
  }
  // The layout is a two-byte "Ed" tag, an eight-byte key id and a 32-byte key, matching the
  // offsets copied below.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return unreadable;
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

qw::Expected<Signature, std::string> parse_signature(std::string_view minisig_text) {
  // An empty or blank signature gets its own message, because the manifest stores a missing
  // signature as empty text.
  if (trim(minisig_text).empty()) return qw::unexpected(std::string("The release has no signature."));
  const Failure malformed = qw::unexpected(std::string("The release's signature is malformed."));
  if (!sodium_ready()) return malformed;
  std::vector<std::string_view> lines;
  for (auto line : lines_of(minisig_text)) {
    if (!trim(line).empty()) lines.push_back(line);
  }
  // Blank lines are dropped before counting. The remaining lines keep their spacing, because the
  // trusted comment is taken from them as written.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return malformed;

  auto raw = from_base64(trim(lines[1]));
  if (!raw || raw->size() != 2 + 8 + 64 || (*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) {
    return malformed;
  }
  auto global = from_base64(trim(lines[3]));
  if (!global || global->size() != 64) return malformed;

  Signature signature;
  signature.prehashed = (*raw)[1] == 'D';
  std::memcpy(signature.key_id.data(), raw->data() + 2, 8);
  std::memcpy(signature.signature.data(), raw->data() + 10, 64);
  // Kept byte for byte apart from a dropped CR, because the global signature is checked over
  // exactly this text.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

qw::Expected<qw::Ok, std::string> check_signature_envelope(const Signature& signature, const PublicKey& key,
                                                           std::string_view version) {
  if (signature.key_id != key.key_id) {
    return qw::unexpected(std::string("The release's signature was made with another key."));
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment. Altering
  // either one fails the check below.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return qw::unexpected(std::string("The release's signature or its trusted comment has been altered."));
  }
  // The version is read only after the comment has been proven signed.
  if (!names_version(signature.trusted_comment, version)) {
    return qw::unexpected("The release's signature does not name version " + std::string(version) + ".");
  }
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> check_file_signature(const Signature& signature, const PublicKey& key,
                                                       std::span<const std::uint8_t> data) {
  int outcome;
  if (signature.prehashed) {
    // For "ED" the signed message is the file's 64-byte BLAKE2b hash, which crypto_generichash
    // computes at its largest output size.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    outcome = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    outcome = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (outcome != 0) return qw::unexpected(std::string("The release's signature does not match the downloaded file."));
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> verify_release_file(int fd, std::string_view minisig_text,
                                                      std::string_view configured_key, std::string_view version) {
  auto key = parse_public_key(configured_key);
  if (!key) return qw::unexpected(key.error());
  auto signature = parse_signature(minisig_text);
  if (!signature) return qw::unexpected(signature.error());
  // The whole envelope is settled before the file is touched, so a wrong key or version fails
  // without mapping anything.
  if (auto envelope = check_signature_envelope(*signature, *key, version); !envelope) return envelope;

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return qw::unexpected("Could not read the downloaded file: " + std::string(std::strerror(errno)));
  }
  if (!S_ISREG(info.st_mode)) return qw::unexpected(std::string("Could not read the downloaded file."));
  const auto size = static_cast<std::size_t>(info.st_size);
  // An empty file is checked against no bytes directly, because mmap refuses a length of zero.
  if (size == 0) return check_file_signature(*signature, *key, {});
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    return qw::unexpected("Could not read the downloaded file: " + std::string(std::strerror(errno)));
  }
  // The mapping is read-only and private, and it is unmapped before the outcome is returned.
  auto outcome = check_file_signature(*signature, *key, {static_cast<const std::uint8_t*>(mapped), size});
  ::munmap(mapped, size);
  return outcome;
}

}  // namespace qw::updater
