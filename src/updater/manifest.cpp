/*
 * Reads the release manifest's JSON into a Manifest and picks the offer for this build's platform.
 * parse_manifest checks each member in turn and returns the first problem as a sentence built by
 * bad, so no partial manifest ever escapes. offer_for then compares the manifest's version with
 * the running one and looks up the platform key. That key is built at compile time by
 * this_platform.
 */
#include "updater/manifest.h"

#include "records/json_value.h"

namespace qw::updater {
namespace {

using Failure = qw::Unexpected<std::string>;
using records::JsonValue;

// Builds the whole message from a predicate, so bad("has no version") yields "The release manifest
// has no version."
Failure bad(const std::string& what) { return qw::unexpected("The release manifest " + what + "."); }

// An optional text member: absent and null read as nothing; anything but a string fails.
bool read_optional_text(const JsonValue& object, std::string_view key, std::optional<std::string>& out) {
  const JsonValue* member = object.find(key);
  // Absent or null leaves out untouched, so pub_date stays empty and the callers' defaults apply.
  // Only a present value of another type returns false.
  if (member == nullptr || member->is_null()) return true;
  const std::string* text = member->as_string();
  if (text == nullptr) return false;
  out = *text;
  return true;
}

}  // namespace

qw::Expected<Manifest, std::string> parse_manifest(std::string_view json_text) {
  auto doc = records::parse_json(json_text);
  if (!doc) return bad("is not valid JSON");
  if (doc->as_object() == nullptr) return bad("is not a JSON object");

  Manifest manifest;
  const JsonValue* version = doc->find("version");
  const std::string* version_text = version ? version->as_string() : nullptr;
  if (version_text == nullptr) return bad("has no version");
  auto parsed = parse_version(*version_text);
  if (!parsed) return bad("names an unreadable version \"" + *version_text + "\"");
  manifest.version = std::move(*parsed);

  std::optional<std::string> notes;
  if (!read_optional_text(*doc, "notes", notes)) return bad("has notes that are not text");
  // Notes default to empty text, while the date keeps the difference between absent and given.
  manifest.notes = notes.value_or("");
  if (!read_optional_text(*doc, "pub_date", manifest.pub_date)) return bad("has a date that is not text");

  const JsonValue* platforms = doc->find("platforms");
  const records::JsonObject* entries = platforms ? platforms->as_object() : nullptr;
  if (entries == nullptr) return bad("has no platforms");
  for (const auto& [key, entry] : *entries) {
    if (entry.as_object() == nullptr) return bad("entry for " + key + " is not an object");
    const JsonValue* url = entry.find("url");
    const std::string* url_text = url ? url->as_string() : nullptr;
    // A missing address, one that is not text and an empty one all count as no address.
    if (url_text == nullptr || url_text->empty()) return bad("entry for " + key + " has no address");
    std::optional<std::string> signature;
    if (!read_optional_text(entry, "signature", signature)) {
      return bad("entry for " + key + " has a signature that is not text");
    }
    // An entry without a signature is stored with empty text, so the failure appears later, when
    // the signature is parsed. Should the object hold a key twice, the later entry wins.
    manifest.platforms.insert_or_assign(key, PlatformRelease{*url_text, signature.value_or("")});
  }
  return manifest;
}

std::optional<Offer> offer_for(const Manifest& manifest, std::string_view platform, const Version& running) {
  // The version is checked first. An old release yields nothing even when this platform has a
  // file.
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
