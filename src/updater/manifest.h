#pragma once
// The release manifest the release host serves: one JSON object naming the newest release and, per
// platform, where its file is and the file's signature.
//
//   {"version": "0.3.0", "notes": "…", "pub_date": "2025-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<.minisig text>"}}}

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "updater/version.h"

namespace qw::updater {

struct PlatformRelease {
  std::string url;
  std::string signature;  // the .minisig text; empty when the manifest gives none
};

struct Manifest {
  Version version;
  std::string notes;                    // empty when absent
  std::optional<std::string> pub_date;  // as given
  std::map<std::string, PlatformRelease> platforms;
};

// What a check offers: this platform's file of a release newer than the running program.
struct Offer {
  Version version;
  std::string notes;
  std::optional<std::string> date;
  PlatformRelease file;
};

qw::Expected<Manifest, std::string> parse_manifest(std::string_view json_text);

// The offer for `platform` ("linux-x86_64"), or nothing when the release is not newer than
// `running` or has no file for this platform.
std::optional<Offer> offer_for(const Manifest& manifest, std::string_view platform, const Version& running);

// "linux-" followed by the CPU type this program was built for ("x86_64", "aarch64").
std::string this_platform();
// The CPU type alone.
std::string this_cpu();

}  // namespace qw::updater
