#pragma once
// The page's files as the build packed them: one Brotli stream per file in one linked-in blob,
// an index sorted by key, and the script hashes for the content security policy.
// The data is generated at build time by qw_pack_assets from the built page folder.

#include <cstddef>
#include <cstdint>

namespace qw::embedded {

struct RawEntry {
  const char* key;  // "/index.html", "/assets/index-abc123.js"
  std::uint64_t offset;
  std::uint64_t stored_size;
  std::uint64_t plain_size;
};

struct RawPageHashes {
  const char* key;  // an HTML document
  const char* const* hashes;
  std::size_t count;
};

struct RawTable {
  const RawEntry* entries;  // ascending byte order of key
  std::size_t entry_count;
  const char* const* script_hashes;  // "'sha256-<base64>'", the main script first
  std::size_t script_hash_count;
  const RawPageHashes* page_hashes;
  std::size_t page_hash_count;
  const std::uint8_t* blob;
};

// Defined by the generated source linked into the executable.
RawTable raw_assets();

}  // namespace qw::embedded
