#pragma once
// Signatures of release files in the minisign format, checked with libsodium.
//
// A public key is the base64 of the public key file's text (its comment line and its key line).
// A signature is the .minisig text: an untrusted comment line, the signature line, the trusted
// comment line and the global signature line, which signs the signature and the trusted comment
// together. Both signature forms are taken: "Ed" signs the file itself, "ED" its BLAKE2b-512 hash.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace qw::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the file's BLAKE2b-512 hash
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// From the configured text: the base64 of the key file's text.
qw::Expected<PublicKey, std::string> parse_public_key(std::string_view configured);
qw::Expected<Signature, std::string> parse_signature(std::string_view minisig_text);

// Checks everything but the file: the key id and the trusted comment's global signature, and that
// the trusted comment names `version` as a word "version:<version>".
qw::Expected<qw::Ok, std::string> check_signature_envelope(const Signature& signature, const PublicKey& key,
                                                           std::string_view version);

// Checks the signature over `data` (the whole file).
qw::Expected<qw::Ok, std::string> check_file_signature(const Signature& signature, const PublicKey& key,
                                                       std::span<const std::uint8_t> data);

// All of the above for the open file `fd`, which is mapped, not read into memory. Checked through the
// descriptor the download wrote, not by name: a name can be pointed at another file meanwhile.
qw::Expected<qw::Ok, std::string> verify_release_file(int fd, std::string_view minisig_text,
                                                      std::string_view configured_key, std::string_view version);

}  // namespace qw::updater
