#include "updater/manifest.h"

#include <nlohmann/json.hpp>

namespace qw::updater {
namespace {

using Failure = qw::Unexpected<std::string>;

Failure bad(const std::string& what) { return qw::unexpected("The release manifest " + what + "."); }

}  // namespace

qw::Expected<Manifest, std::string> parse_manifest(std::string_view json_text) {
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded()) return bad("is not valid JSON");
  if (!doc.is_object()) return bad("is not a JSON object");

  Manifest manifest;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return bad("has no version");
  auto parsed = parse_version(version->get<std::string>());
  if (!parsed) return bad("names an unreadable version \"" + version->get<std::string>() + "\"");
  manifest.version = std::move(*parsed);

  auto notes = doc.find("notes");
  if (notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return bad("has notes that are not text");
    manifest.notes = notes->get<std::string>();
  }
  auto date = doc.find("pub_date");
  if (date != doc.end() && !date->is_null()) {
    if (!date->is_string()) return bad("has a date that is not text");
    manifest.pub_date = date->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return bad("has no platforms");
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object()) return bad("entry for " + key + " is not an object");
    auto url = entry.find("url");
    if (url == entry.end() || !url->is_string() || url->get<std::string>().empty()) {
      return bad("entry for " + key + " has no address");
    }
    PlatformRelease release{url->get<std::string>(), {}};
    auto signature = entry.find("signature");
    if (signature != entry.end() && !signature->is_null()) {
      if (!signature->is_string()) return bad("entry for " + key + " has a signature that is not text");
      release.signature = signature->get<std::string>();
    }
    manifest.platforms.emplace(key, std::move(release));
  }
  return manifest;
}

std::optional<Offer> offer_for(const Manifest& manifest, std::string_view platform, const Version& running) {
  if (!is_newer(manifest.version, running)) return std::nullopt;
  auto found = manifest.platforms.find(std::string(platform));
  if (found == manifest.platforms.end()) return std::nullopt;
  return Offer{manifest.version, manifest.notes, manifest.pub_date, found->second};
}

std::string this_cpu() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::string this_platform() { return "linux-" + this_cpu(); }

}  // namespace qw::updater
